#pragma once

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QObject>
#include <QUrl>

#include <functional>

class QNetworkReply;

// The update window's HTTP client: one asynchronous GET at a time, reporting
// either the reply (any HTTP status, with its body) or an error code. The
// codes are QNetworkReply::NetworkError values (1 refused, 3 host not found,
// 5 time-out, ...) plus kReplyTooLargeCode.
class HttpClient : public QObject {
    Q_OBJECT
public:
    // A manifest is a few hundred bytes; a longer reply is not one.
    static constexpr qint64 kMaxReplyBytes = 64 * 1024;
    // Reported for a reply body longer than kMaxReplyBytes.
    static constexpr int kReplyTooLargeCode = 1000;

    explicit HttpClient(QObject *parent = nullptr);
    ~HttpClient() override;

    // Starts a GET, abandoning any request still running. The transfer ends
    // with error 5 when nothing arrives for transferTimeoutMs.
    void get(const QUrl &url, int transferTimeoutMs);
    // Abandons the running request: nothing is reported for it afterwards,
    // not even a reply that has already arrived.
    void abort();

signals:
    void pageReceived(int httpStatus, const QString &content);
    void error(int code);

private:
    void readAvailable();
    void finish();
    void report(std::function<void()> emitSignal);

    QNetworkAccessManager manager_;
    QNetworkReply *reply_ = nullptr;
    QByteArray body_;
    int request_ = 0; // counts requests and aborts
};
