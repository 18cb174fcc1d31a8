#include "MutterRemote.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QFile>
#include <QTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
const QString kRemote = QStringLiteral("org.gnome.Mutter.RemoteDesktop");
const QString kCast = QStringLiteral("org.gnome.Mutter.ScreenCast");
constexpr int kLeftButton = 0x110; // BTN_LEFT
constexpr uint kCursorMetadata = 2; // in mutter's own numbering

// A method's reply, or an error message with the method's name in it.
QDBusMessage call(const QString &service, const QString &path, const QString &interface,
                  const QString &method, const QVariantList &arguments = {})
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    return QDBusConnection::sessionBus().call(message);
}

bool failed(const QDBusMessage &reply, const QString &what, QString *whyNot)
{
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
        return false;
    *whyNot = what + QStringLiteral(": ") + reply.errorMessage();
    return true;
}

// PipeWire's socket, as the test's session runs it.
int connectToPipeWire()
{
    const QByteArray path = QFile::encodeName(qEnvironmentVariable("XDG_RUNTIME_DIR") + "/pipewire-0");
    sockaddr_un address{};
    if (size_t(path.size()) >= sizeof address.sun_path)
        return -1;
    address.sun_family = AF_UNIX;
    std::copy(path.begin(), path.end(), address.sun_path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}
} // namespace

MutterRemote::~MutterRemote()
{
    if (!remoteSession_.isEmpty())
        call(kRemote, remoteSession_, kRemote + ".Session", "Stop");
}

bool MutterRemote::start(QString *whyNot)
{
    QDBusMessage reply = call(kRemote, "/org/gnome/Mutter/RemoteDesktop", kRemote, "CreateSession");
    if (failed(reply, "RemoteDesktop.CreateSession", whyNot))
        return false;
    remoteSession_ = reply.arguments().constFirst().value<QDBusObjectPath>().path();
    reply = call(kRemote, remoteSession_, "org.freedesktop.DBus.Properties", "Get",
                 {kRemote + ".Session", "SessionId"});
    if (failed(reply, "RemoteDesktop SessionId", whyNot))
        return false;
    const QString sessionId = reply.arguments().constFirst().value<QDBusVariant>().variant().toString();
    reply = call(kCast, "/org/gnome/Mutter/ScreenCast", kCast, "CreateSession",
                 {QVariantMap{{"remote-desktop-session-id", sessionId}}});
    if (failed(reply, "ScreenCast.CreateSession", whyNot))
        return false;
    const QString castSession = reply.arguments().constFirst().value<QDBusObjectPath>().path();
    reply = call(kCast, castSession, kCast + ".Session", "RecordMonitor",
                 {QString(), QVariantMap{{"cursor-mode", kCursorMetadata}}});
    if (failed(reply, "ScreenCast RecordMonitor", whyNot))
        return false;
    castStream_ = reply.arguments().constFirst().value<QDBusObjectPath>().path();
    QDBusConnection::sessionBus().connect(kCast, castStream_, kCast + ".Stream", "PipeWireStreamAdded",
                                          this, SLOT(streamAdded(uint)));
    reply = call(kRemote, remoteSession_, kRemote + ".Session", "Start");
    if (reply.type() != QDBusMessage::ReplyMessage) {
        *whyNot = "RemoteDesktop Start: " + reply.errorMessage();
        return false;
    }
    if (!QTest::qWaitFor([this] { return node_ != 0; }, 5000)) {
        *whyNot = QStringLiteral("mutter's screen cast gave no PipeWire stream");
        return false;
    }
    const int remote = connectToPipeWire();
    if (remote < 0) {
        *whyNot = QStringLiteral("cannot reach PipeWire at $XDG_RUNTIME_DIR/pipewire-0");
        return false;
    }
    return stream_.connect(remote, node_, whyNot);
}

void MutterRemote::streamAdded(uint node)
{
    node_ = node;
}

void MutterRemote::movePointer(QPoint to)
{
    call(kRemote, remoteSession_, kRemote + ".Session", "NotifyPointerMotionAbsolute",
         {castStream_, double(to.x()), double(to.y())});
}

void MutterRemote::click(QPoint at)
{
    movePointer(at);
    QTest::qWait(100);
    for (const bool pressed : {true, false}) {
        call(kRemote, remoteSession_, kRemote + ".Session", "NotifyPointerButton",
             {kLeftButton, pressed});
        QTest::qWait(50);
    }
}
