#include "HttpClient.h"

#include <QNetworkReply>
#include <QNetworkRequest>

#include <utility>

HttpClient::HttpClient(QObject *parent) : QObject(parent) {}

HttpClient::~HttpClient()
{
    abort();
}

void HttpClient::get(const QUrl &url, int transferTimeoutMs)
{
    abort();
    body_.clear();
    QNetworkRequest request(url);
    request.setTransferTimeout(transferTimeoutMs);
    reply_ = manager_.get(request);
    connect(reply_, &QNetworkReply::readyRead, this, &HttpClient::readAvailable);
    connect(reply_, &QNetworkReply::finished, this, &HttpClient::finish);
}

void HttpClient::abort()
{
    ++request_; // drops a report that is still queued
    if (!reply_)
        return;
    QNetworkReply *reply = std::exchange(reply_, nullptr);
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
}

void HttpClient::readAvailable()
{
    // Read as it arrives, so the cap holds however long the server talks.
    if (body_.size() + reply_->bytesAvailable() > kMaxReplyBytes) {
        abort();
        report([this] { emit error(kReplyTooLargeCode); });
        return;
    }
    body_ += reply_->readAll();
}

void HttpClient::finish()
{
    if (reply_->isOpen()) { // a timed-out reply is closed already
        readAvailable();
        if (!reply_) // over the cap
            return;
    }
    QNetworkReply *reply = std::exchange(reply_, nullptr);
    reply->deleteLater();
    const QNetworkReply::NetworkError code = reply->error();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // An HTTP error status is still a reply with a body; a failed connection,
    // a time-out or a broken transfer is not.
    const bool transportFailed = code != QNetworkReply::NoError &&
                                 (code <= QNetworkReply::UnknownProxyError || !status.isValid());
    if (transportFailed)
        report([this, code] { emit error(code); });
    else
        report([this, httpStatus = status.toInt(), content = QString::fromUtf8(body_)] {
            emit pageReceived(httpStatus, content);
        });
}

void HttpClient::report(std::function<void()> emitSignal)
{
    // From the event loop, not from inside the reply's own signal: the
    // handlers run modal dialogs, during which the reply may be deleted.
    QMetaObject::invokeMethod(
        this,
        [this, emitSignal = std::move(emitSignal), request = request_] {
            if (request == request_)
                emitSignal();
        },
        Qt::QueuedConnection);
}
