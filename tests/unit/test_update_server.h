#pragma once

// A small HTTP server on 127.0.0.1 for the update check's tests: every
// request gets the scripted reply, or no answer at all, or a hostile one:
// dripped a byte at a time, or followed by a line repeated without end.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <deque>
#include <memory>

struct ScriptedReply {
    ScriptedReply(int status = 200, const QByteArray &body = {}, bool answers = true)
        : status(status), body(body), answers(answers)
    {
    }
    int status;
    QByteArray body;
    bool answers;     // false: read the request and stay silent
    QByteArray raw;   // when set, sent as it stands instead of status and body
    QByteArray flood; // when set, sent again and again after the reply
    int dripMs = 0;   // when set, everything one byte every dripMs
};

// A reply sent as it stands, then flood without end when given, all of it
// dripped when dripMs is set.
inline ScriptedReply rawReply(const QByteArray &raw, const QByteArray &flood = {}, int dripMs = 0)
{
    ScriptedReply reply;
    reply.raw = raw;
    reply.flood = flood;
    reply.dripMs = dripMs;
    return reply;
}

class ScriptedHttpServer : public QObject {
public:
    ScriptedReply reply;
    std::deque<ScriptedReply> nextReplies; // for the next requests, before reply
    QList<QByteArray> requests;  // each request's head, as received
    int droppedByClient = 0;     // connections the client closed before any answer
    int openConnections = 0;

    ScriptedHttpServer()
    {
        connect(&server_, &QTcpServer::newConnection, this, &ScriptedHttpServer::accept);
    }

    bool listen() { return server_.listen(QHostAddress::LocalHost); }

    // Stops listening; the port stays known, so connecting to it is refused.
    void refuseConnections() { server_.close(); }

    QUrl manifestUrl() const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/Updates/glintwell.xml")
                        .arg(server_.serverPort()));
    }

private:
    void accept()
    {
        while (QTcpSocket *socket = server_.nextPendingConnection()) {
            ++openConnections;
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                --openConnections;
                if (!socket->property("answered").toBool())
                    ++droppedByClient;
                socket->deleteLater();
            });
        }
    }

    void read(QTcpSocket *socket)
    {
        QByteArray head = socket->property("head").toByteArray() + socket->readAll();
        socket->setProperty("head", head);
        if (!head.contains("\r\n\r\n") || socket->property("seen").toBool())
            return;
        socket->setProperty("seen", true);
        requests.append(head.left(head.indexOf("\r\n\r\n")));
        ScriptedReply answer = reply;
        if (!nextReplies.empty()) {
            answer = nextReplies.front();
            nextReplies.pop_front();
        }
        if (!answer.answers)
            return;
        const QByteArray bytes =
            !answer.raw.isEmpty()
                ? answer.raw
                : "HTTP/1.1 " + QByteArray::number(answer.status) + " Scripted\r\n"
                  "Content-Type: text/xml\r\n"
                  "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n"
                  "Connection: close\r\n\r\n" + answer.body;
        if (answer.dripMs > 0)
            drip(socket, bytes + answer.flood, answer.dripMs, !answer.flood.isEmpty());
        else if (!answer.flood.isEmpty())
            flood(socket, bytes, answer.flood);
        else
            send(socket, bytes);
    }

    void send(QTcpSocket *socket, const QByteArray &bytes)
    {
        socket->setProperty("answered", true);
        socket->write(bytes);
        socket->disconnectFromHost();
    }

    // One byte at a time; when endless, the bytes again from the start.
    void drip(QTcpSocket *socket, const QByteArray &bytes, int intervalMs, bool endless)
    {
        socket->setProperty("answered", true);
        auto *timer = new QTimer(socket);
        auto sent = std::make_shared<qsizetype>(0);
        connect(timer, &QTimer::timeout, socket, [socket, bytes, sent, endless] {
            if (*sent == bytes.size() && endless)
                *sent = 0;
            if (*sent < bytes.size())
                socket->write(bytes.mid((*sent)++, 1));
            else
                socket->disconnectFromHost();
        });
        timer->start(intervalMs);
    }

    // Keeps the client's receive buffer full for as long as it reads.
    void flood(QTcpSocket *socket, const QByteArray &start, const QByteArray &line)
    {
        socket->setProperty("answered", true);
        socket->write(start);
        const QByteArray block = line.repeated(64);
        auto refill = [socket, block] {
            while (socket->state() == QAbstractSocket::ConnectedState &&
                   socket->bytesToWrite() < 4 * block.size())
                socket->write(block);
        };
        connect(socket, &QTcpSocket::bytesWritten, socket, refill);
        refill();
    }

    QTcpServer server_;
};

// A manifest as the maker's server publishes it.
inline QByteArray manifest(const QByteArray &version, const QByteArray &description,
                           const QByteArray &free)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<update>\n"
           "  <CurrentVersion>" + version + "</CurrentVersion>\n"
           "  <Description>" + description + "</Description>\n"
           "  <Free>" + free + "</Free>\n</update>\n";
}
