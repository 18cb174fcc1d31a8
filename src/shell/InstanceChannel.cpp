#include "InstanceChannel.h"

#include "platform/DesktopSession.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>

namespace {
constexpr QByteArrayView kRaise = "raise";
constexpr QByteArrayView kOk = "ok";
// A peer that sends nothing useful is dropped after this long.
constexpr int kPeerPatienceMs = 2000;
// How long a later start waits for the running one to answer: it may be busy
// with a tick or opening a window, never for long.
constexpr int kAnswerWaitMs = 3000;

// A display name as a file name: letters, digits, '.', '-' and '_' kept,
// anything else '_'; long ones (a Wayland socket given by its path) hashed,
// as a socket's path has room for about a hundred bytes only.
QString fileNamePart(const QString &displayName)
{
    if (displayName.size() > 24)
        return QString::fromLatin1(
            QCryptographicHash::hash(displayName.toUtf8(), QCryptographicHash::Sha256)
                .toHex()
                .left(16));
    QString part = displayName;
    for (QChar &c : part)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'.' && c != u'-' && c != u'_')
            c = u'_';
    return part.isEmpty() ? QStringLiteral("none") : part;
}

// Reads one line of at most kLongestInstanceLine bytes as it arrives; the
// line without its newline, or none while it is incomplete. tooLong is set
// once the limit has passed without a newline.
std::optional<QByteArray> takeLine(QLocalSocket &socket, QByteArray &buffer, bool *tooLong)
{
    buffer += socket.read(kLongestInstanceLine - buffer.size());
    const qsizetype end = buffer.indexOf('\n');
    if (end >= 0)
        return buffer.left(end);
    *tooLong = buffer.size() >= kLongestInstanceLine;
    return std::nullopt;
}
} // namespace

QByteArray encodeRequest(const InstanceRequest &request)
{
    const QByteArrayView word =
        request.action ? QByteArrayView(desktopActionInfo(*request.action).name.data(),
                                        qsizetype(desktopActionInfo(*request.action).name.size()))
                       : kRaise;
    return word.toByteArray() + '\n';
}

std::optional<InstanceRequest> decodeRequest(QByteArrayView line)
{
    if (line == kRaise)
        return InstanceRequest{};
    if (const auto action = desktopActionNamed(std::string_view(line.data(), size_t(line.size()))))
        return InstanceRequest{action};
    return std::nullopt;
}

InstancePlaces instancePlaces(const QString &runtimeFolder, const QString &displayName)
{
    const QString stem = QDir(runtimeFolder).filePath(QStringLiteral("glintwell-") +
                                                      fileNamePart(displayName));
    return {stem + QStringLiteral(".lock"), stem + QStringLiteral(".socket")};
}

InstancePlaces currentInstancePlaces()
{
    // The user's own runtime folder ($XDG_RUNTIME_DIR, which Qt checks is
    // private, or a private folder Qt makes under /tmp).
    return instancePlaces(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation),
                          sessionDisplayName());
}

InstanceServer::InstanceServer(Handler handler) : handler_(std::move(handler))
{
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *peer = server_.nextPendingConnection())
            serve(peer);
    });
}

bool InstanceServer::listen(const QString &socket, QString *whyNot)
{
    // Only the holder of the instance lock gets here, so a socket file
    // already there is a crashed instance's.
    QLocalServer::removeServer(socket);
    if (server_.listen(socket))
        return true;
    *whyNot = server_.errorString();
    return false;
}

void InstanceServer::serve(QLocalSocket *peer)
{
    connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
    QTimer::singleShot(kPeerPatienceMs, peer, [peer] {
        peer->abort();
        peer->deleteLater();
    });
    const auto answer = [peer](QByteArrayView reply) {
        peer->write(reply.toByteArray() + '\n');
        peer->disconnectFromServer();
    };
    const auto readRequest = [this, peer, answer, buffer = std::make_shared<QByteArray>()] {
        if (peer->state() != QLocalSocket::ConnectedState)
            return;
        bool tooLong = false;
        const std::optional<QByteArray> line = takeLine(*peer, *buffer, &tooLong);
        if (tooLong)
            return answer("error request too long");
        if (!line)
            return;
        const std::optional<InstanceRequest> request = decodeRequest(*line);
        if (!request)
            return answer("error unknown request");
        answer(kOk);
        handler_(*request);
    };
    connect(peer, &QLocalSocket::readyRead, peer, readRequest);
    readRequest(); // what arrived with the connection
}

InstanceLock::InstanceLock(const QString &lockFile) : lock_(lockFile)
{
    // Only a crashed holder makes the lock stale (QLockFile checks that its
    // process is gone), never the lock's age: Glintwell runs for hours.
    lock_.setStaleLockTime(0);
}

bool InstanceLock::claim(QString *whyNot)
{
    if (lock_.tryLock(0))
        return true;
    if (lock_.error() != QLockFile::LockFailedError)
        *whyNot = QStringLiteral("cannot create the lock file %1").arg(lock_.fileName());
    return false;
}

QString sendToRunningInstance(const QString &socket, const InstanceRequest &request,
                              bool *noInstance)
{
    *noInstance = false;
    QLocalSocket peer;
    peer.connectToServer(socket);
    if (!peer.waitForConnected(kAnswerWaitMs)) {
        // No socket, or one left behind by a crash that nobody listens on.
        *noInstance = peer.error() == QLocalSocket::ServerNotFoundError ||
                      peer.error() == QLocalSocket::ConnectionRefusedError;
        return peer.errorString();
    }
    peer.write(encodeRequest(request));
    QByteArray buffer;
    bool tooLong = false;
    std::optional<QByteArray> reply;
    while (!reply && !tooLong && peer.waitForReadyRead(kAnswerWaitMs))
        reply = takeLine(peer, buffer, &tooLong);
    if (!reply)
        return QStringLiteral("the running Glintwell did not answer");
    if (*reply != kOk)
        return QStringLiteral("the running Glintwell refused the request (%1)")
            .arg(QString::fromLatin1(*reply));
    return {};
}
