#pragma once

#include "HttpReplyReader.h"

#include <QObject>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QTcpSocket;

// The update window's HTTP client: one asynchronous GET at a time, reporting
// either the reply (any HTTP status, with its body) or an error code.
//
// It runs on the caller's thread, over a socket of its own, rather than
// through QNetworkAccessManager: that one's network thread cannot be stopped
// while a server streams headers without end, and it takes a bad chunk size
// for the end of the body. Here the head and the body are capped, a whole
// request has one deadline, and abandoning it closes the connection at once.
//
// The codes are QNetworkReply::NetworkError values (1 refused, 2 closed too
// early, 3 host not found, 5 time-out, 10 too many redirects, 11 insecure
// redirect, 301 redirect to another protocol, 399 malformed reply, 99 other
// network failures) plus kReplyTooLargeCode.
class HttpClient : public QObject {
    Q_OBJECT
public:
    // A manifest is a few hundred bytes; a longer reply is not one.
    static constexpr qint64 kMaxReplyBytes = 64 * 1024;
    // Reported for a head longer than HttpReplyReader::kMaxHeadBytes or a
    // body longer than kMaxReplyBytes.
    static constexpr int kReplyTooLargeCode = 1000;
    // Redirects followed before giving up; each stays within http and https.
    static constexpr int kMaxRedirects = 5;

    explicit HttpClient(QObject *parent = nullptr);
    ~HttpClient() override;

    // Starts a GET, abandoning any request still running. Whatever the
    // server does, the request ends within deadlineMs: with error 5 when
    // it has not ended by then.
    void get(const QUrl &url, int deadlineMs);
    // Abandons the running request and closes its connection: nothing is
    // reported for it afterwards, not even a reply that has already arrived.
    void abort();

signals:
    void pageReceived(int httpStatus, const QString &content);
    void error(int code);

private:
    void connectTo(const QUrl &url);
    void sendRequest();
    void readAvailable();
    void socketFailed();
    void replyRead(HttpReplyReader::Outcome outcome);
    void closeConnection();
    void fail(int code);
    void report(std::function<void()> emitSignal);

    std::unique_ptr<QTcpSocket> socket_;
    std::optional<HttpReplyReader> reader_;
    QUrl url_;
    int redirects_ = 0;
    QTimer deadline_;
    int request_ = 0; // counts requests and aborts
};
