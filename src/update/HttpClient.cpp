#include "HttpClient.h"

#include <QNetworkReply>
#include <QSslSocket>

namespace {
bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

int defaultPort(const QUrl &url)
{
    return url.scheme() == QLatin1String("https") ? 443 : 80;
}
} // namespace

HttpClient::HttpClient(QObject *parent) : QObject(parent)
{
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this, [this] {
        fail(QNetworkReply::OperationCanceledError); // the code of Qt's own time-out
    });
}

HttpClient::~HttpClient()
{
    abort();
}

void HttpClient::get(const QUrl &url, int deadlineMs)
{
    abort();
    redirects_ = 0;
    deadline_.start(deadlineMs);
    connectTo(url);
}

void HttpClient::abort()
{
    ++request_; // drops a report that is still queued
    deadline_.stop();
    closeConnection();
}

void HttpClient::closeConnection()
{
    reader_.reset();
    if (!socket_)
        return;
    QTcpSocket *socket = socket_.release();
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater(); // this may run inside one of its signals
}

void HttpClient::connectTo(const QUrl &url)
{
    closeConnection();
    url_ = url;
    reader_.emplace(kMaxReplyBytes);
    const bool secure = url.scheme() == QLatin1String("https");
    QTcpSocket *socket = secure ? new QSslSocket : new QTcpSocket;
    socket_.reset(socket);
    connect(socket, &QTcpSocket::readyRead, this, &HttpClient::readAvailable);
    connect(socket, &QTcpSocket::errorOccurred, this, &HttpClient::socketFailed);
    connect(socket, &QTcpSocket::disconnected, this, &HttpClient::socketFailed);
    const quint16 port = quint16(url.port(defaultPort(url)));
    if (secure) {
        auto *ssl = static_cast<QSslSocket *>(socket);
        connect(ssl, &QSslSocket::encrypted, this, &HttpClient::sendRequest);
        ssl->connectToHostEncrypted(url.host(), port); // the peer's certificate is checked
    } else {
        connect(socket, &QTcpSocket::connected, this, &HttpClient::sendRequest);
        socket->connectToHost(url.host(), port);
    }
}

void HttpClient::sendRequest()
{
    QByteArray target = url_.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty())
        target = "/";
    if (url_.hasQuery())
        target += '?' + url_.query(QUrl::FullyEncoded).toLatin1();
    QByteArray host = url_.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']';
    if (url_.port() != -1 && url_.port() != defaultPort(url_))
        host += ':' + QByteArray::number(url_.port());
    socket_->write("GET " + target + " HTTP/1.1\r\nHost: " + host +
                   "\r\nConnection: close\r\n\r\n");
}

void HttpClient::readAvailable()
{
    // Read as it arrives, so the caps hold however long the server talks.
    const QByteArray bytes = socket_->readAll();
    replyRead(reader_->read(bytes));
}

void HttpClient::socketFailed()
{
    QTcpSocket *socket = socket_.get();
    if (!socket)
        return;
    // What arrived before the end still counts.
    if (socket->bytesAvailable() > 0) {
        readAvailable();
        if (socket_.get() != socket)
            return;
    }
    switch (socket->error()) {
    case QAbstractSocket::RemoteHostClosedError:
    case QAbstractSocket::UnknownSocketError: // disconnected without an error
        replyRead(reader_->endOfStream());
        break;
    case QAbstractSocket::ConnectionRefusedError:
        fail(QNetworkReply::ConnectionRefusedError);
        break;
    case QAbstractSocket::HostNotFoundError:
        fail(QNetworkReply::HostNotFoundError);
        break;
    case QAbstractSocket::SslHandshakeFailedError:
        fail(QNetworkReply::SslHandshakeFailedError);
        break;
    default:
        fail(QNetworkReply::UnknownNetworkError);
    }
}

void HttpClient::replyRead(HttpReplyReader::Outcome outcome)
{
    switch (outcome) {
    case HttpReplyReader::Outcome::Reading:
        return;
    case HttpReplyReader::Outcome::Malformed:
        fail(QNetworkReply::ProtocolFailure);
        return;
    case HttpReplyReader::Outcome::TooLarge:
        fail(kReplyTooLargeCode);
        return;
    case HttpReplyReader::Outcome::Truncated:
        fail(QNetworkReply::RemoteHostClosedError);
        return;
    case HttpReplyReader::Outcome::Complete:
        break;
    }
    const int status = reader_->status();
    if (isRedirect(status) && !reader_->location().isEmpty()) {
        const QUrl next = url_.resolved(QUrl::fromEncoded(reader_->location()));
        const QString scheme = next.scheme();
        if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
            fail(QNetworkReply::ProtocolUnknownError);
        else if (url_.scheme() == QLatin1String("https") && scheme == QLatin1String("http"))
            fail(QNetworkReply::InsecureRedirectError);
        else if (++redirects_ > kMaxRedirects)
            fail(QNetworkReply::TooManyRedirectsError);
        else
            connectTo(next);
        return;
    }
    const QString content = QString::fromUtf8(reader_->body());
    deadline_.stop();
    closeConnection();
    report([this, status, content] { emit pageReceived(status, content); });
}

void HttpClient::fail(int code)
{
    deadline_.stop();
    closeConnection();
    report([this, code] { emit error(code); });
}

void HttpClient::report(std::function<void()> emitSignal)
{
    // From the event loop, not from inside the socket's own signal: the
    // handlers run modal dialogs, during which the socket may be deleted.
    QMetaObject::invokeMethod(
        this,
        [this, emitSignal = std::move(emitSignal), request = request_] {
            if (request == request_)
                emitSignal();
        },
        Qt::QueuedConnection);
}
