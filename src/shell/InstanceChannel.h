#pragma once

#include "platform/DesktopAction.h"

#include <QByteArray>
#include <QLocalServer>
#include <QLockFile>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QLocalSocket;

// One Glintwell per user and display. The first start takes a lock and
// listens on a local socket in the user's runtime folder; a later start hands
// the running one a request over it and ends. A request is one line: "raise"
// (bring the windows to the front) or an action's name. The answer is one
// line too: "ok", or "error" and the reason.
struct InstanceRequest {
    std::optional<DesktopAction> action; // none: bring the windows to the front
    bool operator==(const InstanceRequest &) const = default;
};

// The longest line either side sends, newline included. Whatever connects to
// the socket is another program: anything longer is refused unread.
inline constexpr int kLongestInstanceLine = 32;

QByteArray encodeRequest(const InstanceRequest &request);
// A request from one received line (without its newline), or none when the
// line is not one of the known requests.
std::optional<InstanceRequest> decodeRequest(QByteArrayView line);

// Where the lock and the socket of the instance for a display live.
struct InstancePlaces {
    QString lockFile;
    QString socket;
};
InstancePlaces instancePlaces(const QString &runtimeFolder, const QString &displayName);
// The places for this user and the display the program runs on.
InstancePlaces currentInstancePlaces();

// Answers the requests of later starts, handing each valid one on.
class InstanceServer : public QObject {
public:
    using Handler = std::function<void(const InstanceRequest &)>;
    explicit InstanceServer(Handler handler);
    // Listens on the socket, replacing a file left there by a program that
    // ended without removing it; false with the reason when it cannot.
    bool listen(const QString &socket, QString *whyNot);

private:
    void serve(QLocalSocket *peer);

    Handler handler_;
    QLocalServer server_;
};

// The lock that makes this start the one instance. Held for the life of the
// object; one left by a program that crashed does not count.
class InstanceLock {
public:
    explicit InstanceLock(const QString &lockFile);
    // True when this start holds the lock now; false when another running
    // Glintwell holds it, or, with whyNot set, when it cannot be taken.
    bool claim(QString *whyNot);

private:
    QLockFile lock_;
};

// Hands the request to the running instance and waits for its answer. Empty
// when it was done; otherwise what went wrong, for the user. noInstance
// tells whether no instance was there to ask at all.
QString sendToRunningInstance(const QString &socket, const InstanceRequest &request,
                              bool *noInstance);
