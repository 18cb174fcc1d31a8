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
        fail(kReplyTooLargeCode);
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
        emit error(code);
    else
        emit pageReceived(status.toInt(), QString::fromUtf8(body_));
}

void HttpClient::fail(int code)
{
    abort();
    emit error(code);
}
