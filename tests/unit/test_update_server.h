#pragma once

// A small HTTP server on 127.0.0.1 for the update check's tests: every
// request gets the scripted reply, or no answer at all.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

struct ScriptedReply {
    int status = 200;
    QByteArray body;
    bool answers = true; // false: read the request and stay silent
};

class ScriptedHttpServer : public QObject {
public:
    ScriptedReply reply;
    QList<QByteArray> requests;  // each request's head, as received
    int droppedByClient = 0;     // connections the client closed before any answer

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
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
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
        if (!reply.answers)
            return;
        socket->setProperty("answered", true);
        socket->write("HTTP/1.1 " + QByteArray::number(reply.status) + " Scripted\r\n"
                      "Content-Type: text/xml\r\n"
                      "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n"
                      "Connection: close\r\n\r\n" + reply.body);
        socket->disconnectFromHost();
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
