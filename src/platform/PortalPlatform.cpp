/*
 * Drives a Wayland session through the desktop portals over D-Bus. start opens a ScreenCast
 * session with three blocking requests (CreateSession, SelectSources, Start). It takes the first
 * stream's node and monitor area into view_ and hands that stream's PipeWire remote to stream_,
 * which then supplies both the frames and the cursor position. Pointer moves need a separate
 * RemoteDesktop session, which preparePointerControl requests asynchronously, tracking progress in
 * pointerControl_ and keeping the granted stream in pointer_. Global shortcuts get a third session
 * once an action handler is set, and restore tokens from each Start are saved so a later run can
 * skip the desktop's dialog.
 */
#include "PortalPlatform.h"

#include "KWinKeepAbove.h"
#include "PortalRequest.h"
#include "state/Settings.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QDir>
#include <QStandardPaths>

#include <fcntl.h>

namespace {
const QString kScreenCast = QStringLiteral("org.freedesktop.portal.ScreenCast");
const QString kRemoteDesktop = QStringLiteral("org.freedesktop.portal.RemoteDesktop");
const QString kShortcuts = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");

// The portal's bits: source type monitor; cursor mode metadata (the
// position with each frame, not drawn into the pixels); device pointer;
// persist mode "until revoked".
constexpr uint kMonitor = 1;
// Also tested as a bit of the AvailableCursorModes mask in whatIsMissing.
constexpr uint kCursorMetadata = 4;
constexpr uint kPointerDevice = 2;
constexpr uint kPersistUntilRevoked = 2;

// One element of the a(sa{sv}) list that BindShortcuts takes: the shortcut's id and its property
// map, marshalled as a D-Bus structure by the two operators below.
struct PortalShortcut {
    QString id;
    QVariantMap properties;
};

QDBusArgument &operator<<(QDBusArgument &argument, const PortalShortcut &shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, PortalShortcut &shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

// An invalid variant (portal or interface absent) converts to 0, so callers comparing with ">= 1"
// or ">= 4" treat a missing interface as too old.
uint portalVersion(const QString &interface)
{
    return portalProperty(interface, QStringLiteral("version")).toUInt();
}

bool waylandDesktopIs(QLatin1StringView name)
{
    // XDG_CURRENT_DESKTOP may list several names, as in "ubuntu:GNOME", so each colon-separated
    // part is compared, ignoring case.
    return qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':').contains(name, Qt::CaseInsensitive);
}

QVariantMap sourceOptions(const QString &restoreToken, bool persist)
{
    // One monitor only ("multiple" false), with the cursor as metadata so that stream_ can report
    // the pointer's position.
    QVariantMap options{{QStringLiteral("types"), kMonitor},
                        {QStringLiteral("multiple"), false},
                        {QStringLiteral("cursor_mode"), kCursorMetadata}};
    // A restore token is sent only together with a persist mode; without persist, any stored token
    // is left unused.
    if (persist) {
        options.insert(QStringLiteral("persist_mode"), kPersistUntilRevoked);
        if (!restoreToken.isEmpty())
            options.insert(QStringLiteral("restore_token"), restoreToken);
    }
    return options;
}

QVariantMap sessionOptions()
{
    // Each call draws a fresh token, so every session created in this process gets a distinct
    // handle.
    return {{QStringLiteral("session_handle_token"), PortalRequest::newToken()}};
}

QString sessionOf(const QVariantMap &results)
{
    // Some portal versions answer with a string, others an object path.
    const QVariant handle = results.value(QStringLiteral("session_handle"));
    // An object path is used only when it converts and is non-empty; otherwise the variant's
    // string form is taken, which is empty when the key is missing.
    return handle.canConvert<QDBusObjectPath>() && handle.value<QDBusObjectPath>().path().size()
               ? handle.value<QDBusObjectPath>().path()
               : handle.toString();
}

QPoint pairFrom(const QVariant &value)
{
    // The value is expected as a D-Bus (ii) structure, as the portal sends for a stream's position
    // and size.
    const QDBusArgument argument = value.value<QDBusArgument>();
    int x = 0, y = 0;
    argument.beginStructure();
    argument >> x >> y;
    argument.endStructure();
    return {x, y};
}

// Opens the PipeWire remote of a session; the descriptor, or -1.
int openPipeWireRemote(const QString &session, QString *whyNot)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kScreenCast,
                                                       QStringLiteral("OpenPipeWireRemote"));
    call.setArguments({QVariant::fromValue(QDBusObjectPath(session)), QVariantMap()});
    const QDBusReply<QDBusUnixFileDescriptor> reply = QDBusConnection::sessionBus().call(call);
    if (!reply.isValid() || !reply.value().isValid()) {
        *whyNot = QStringLiteral("the screen cast's PipeWire remote did not open (%1)")
                      .arg(reply.error().message());
        return -1;
    }
    // The QDBusUnixFileDescriptor closes its descriptor when the reply goes away, so a duplicate
    // with close-on-exec set is returned for the stream to keep.
    return ::fcntl(reply.value().fileDescriptor(), F_DUPFD_CLOEXEC, 0);
}
} // namespace

// Lets PortalShortcut and lists of it go into a QVariant, which both qDBusRegisterMetaType and
// QVariant::fromValue in bindShortcuts need.
Q_DECLARE_METATYPE(PortalShortcut)

QString PortalPlatform::whatIsMissing()
{
    if (!QDBusConnection::sessionBus().isConnected())
        return QStringLiteral("there is no D-Bus session bus");
    const QVariant cursorModes = portalProperty(kScreenCast, QStringLiteral("AvailableCursorModes"));
    // An invalid variant means the Get call failed, which portalProperty reports for a missing
    // portal or interface.
    if (!cursorModes.isValid())
        return QStringLiteral("the desktop has no screen-cast portal "
                              "(org.freedesktop.portal.ScreenCast)");
    // AvailableCursorModes is a bit mask; a portal reporting 3 (hidden and embedded) gives 3 & 4 =
    // 0 and is refused.
    if (!(cursorModes.toUInt() & kCursorMetadata))
        return QStringLiteral("its screen-cast portal does not report the pointer's position "
                              "(cursor mode \"metadata\")");
    return {};
}

PortalPlatform::PortalPlatform() = default;

PortalPlatform::~PortalPlatform()
{
    // closeSession skips empty paths, so sessions that were never created or granted cost nothing
    // here.
    closeSession(pointer_.session);
    closeSession(view_.session);
    closeSession(shortcutsSession_);
}

bool PortalPlatform::start(QString *whyNot)
{
    // Persistence in SelectSources needs ScreenCast version 4 or later; older portals get no
    // persist_mode or restore token.
    const bool persist = portalVersion(kScreenCast) >= 4;
    std::optional<QVariantMap> created = PortalRequest::startAndWait(
        kScreenCast, QStringLiteral("CreateSession"), {sessionOptions()}, whyNot);
    const QString session = created ? sessionOf(*created) : QString();
    if (session.isEmpty())
        return false;
    const QVariant handle = QVariant::fromValue(QDBusObjectPath(session));
    // The stored ScreenCast token lets a desktop that remembers the user's choice start without
    // asking again.
    if (!PortalRequest::startAndWait(kScreenCast, QStringLiteral("SelectSources"),
                                     {handle, sourceOptions(readPortalToken(PortalGrant::ScreenCast), persist)},
                                     whyNot))
        return false;
    const std::optional<QVariantMap> started = PortalRequest::startAndWait(
        kScreenCast, QStringLiteral("Start"), {handle, QString(), QVariantMap()}, whyNot);
    if (!started)
        return false;
    // Start's results carry the new restore token when persistence was asked for; saveToken writes
    // it only when it is non-empty.
    saveToken(PortalGrant::ScreenCast, *started);
    const std::optional<Cast> cast = castFrom(session, *started);
    if (!cast) {
        *whyNot = QStringLiteral("the screen cast has no stream");
        return false;
    }
    view_ = *cast;
    const int remote = openPipeWireRemote(session, whyNot);
    // stream_ gets the duplicated descriptor and the node of view_, the first stream Start
    // reported.
    if (remote < 0 || !stream_.connect(remote, view_.node, whyNot))
        return false;
    return true;
}

std::optional<PortalPlatform::Cast> PortalPlatform::castFrom(const QString &session,
                                                             const QVariantMap &results)
{
    const QDBusArgument streams = results.value(QStringLiteral("streams")).value<QDBusArgument>();
    // A missing or malformed "streams" entry yields no cast, which start reports as having no
    // stream.
    if (streams.currentType() != QDBusArgument::ArrayType)
        return std::nullopt;
    std::optional<Cast> first;
    streams.beginArray();
    // Every element is read so that endArray finds the argument at the array's end, but only the
    // first stream is kept.
    while (!streams.atEnd()) {
        uint node = 0;
        QVariantMap properties;
        streams.beginStructure();
        streams >> node >> properties;
        streams.endStructure();
        if (!first) {
            // For example position (1920, 0) and size (2560, 1440) give the area QRect(1920, 0,
            // 2560, 1440) in global points.
            first = Cast{session, node,
                         QRect(pairFrom(properties.value(QStringLiteral("position"))),
                               QSize(pairFrom(properties.value(QStringLiteral("size"))).x(),
                                     pairFrom(properties.value(QStringLiteral("size"))).y()))};
        }
    }
    streams.endArray();
    return first;
}

void PortalPlatform::saveToken(PortalGrant grant, const QVariantMap &results)
{
    const QString token = results.value(QStringLiteral("restore_token")).toString();
    if (!token.isEmpty())
        writePortalToken(grant, token);
}

void PortalPlatform::closeSession(const QString &session)
{
    if (session.isEmpty())
        return;
    // Closing is fire-and-forget: the message is sent without waiting for a reply.
    QDBusConnection::sessionBus().send(QDBusMessage::createMethodCall(
        kPortalService, session, QStringLiteral("org.freedesktop.portal.Session"),
        QStringLiteral("Close")));
}

Capabilities PortalPlatform::capabilities()
{
    Capabilities can;
    can.pointerKnown = stream_.cursor().has_value();
    // Stays true while control is not yet asked, still being asked or granted, and turns false
    // only once it is refused.
    can.pointerWarp = pointerControl_ != PointerControl::Refused;
    // Keys come only through global shortcuts; keyState always returns an empty state.
    can.keysPolled = false;
    can.windowPlaces = false;
    can.keepOnTopOnRequest = waylandDesktopIs(QLatin1StringView("KDE"));
    return can;
}

void PortalPlatform::preparePointerControl()
{
    // Only the first call starts the request chain; later calls return whatever state it reached.
    if (pointerControl_ != PointerControl::NotAsked)
        return;
    // Without a RemoteDesktop interface there is nothing to ask, so control is refused at once.
    if (!portalProperty(kRemoteDesktop, QStringLiteral("version")).isValid()) {
        pointerControl_ = PointerControl::Refused;
        return;
    }
    // A session of its own, with a screen cast of its own that the pointer
    // moves are measured in; the view keeps its own screen cast.
    pointerControl_ = PointerControl::Asking;
    // Shared by every step of the chain below: any non-zero code or missing result ends in
    // Refused.
    const auto refuse = [this](uint, const QVariantMap &) {
        pointerControl_ = PointerControl::Refused;
    };
    PortalRequest::start(kRemoteDesktop, QStringLiteral("CreateSession"), {sessionOptions()},
                         [this, refuse](uint code, const QVariantMap &created) {
        const QString session = sessionOf(created);
        if (code != 0 || session.isEmpty())
            return refuse(code, created);
        const QVariant handle = QVariant::fromValue(QDBusObjectPath(session));
        QVariantMap devices{{QStringLiteral("types"), kPointerDevice}};
        // RemoteDesktop supports persist_mode and restore_token from version 2 on.
        const bool persist = portalVersion(kRemoteDesktop) >= 2;
        if (persist) {
            devices.insert(QStringLiteral("persist_mode"), kPersistUntilRevoked);
            const QString token = readPortalToken(PortalGrant::RemoteDesktop);
            if (!token.isEmpty())
                devices.insert(QStringLiteral("restore_token"), token);
        }
        PortalRequest::start(kRemoteDesktop, QStringLiteral("SelectDevices"), {handle, devices},
                             [this, handle, session, refuse](uint code, const QVariantMap &results) {
            if (code != 0)
                return refuse(code, results);
            // The pointer session's own screen cast is selected on the same handle, never
            // persisted, so its area and node describe the monitor that pointer moves are measured
            // in.
            PortalRequest::start(kScreenCast, QStringLiteral("SelectSources"),
                                 {handle, sourceOptions({}, false)},
                                 [this, handle, session, refuse](uint code, const QVariantMap &results) {
                if (code != 0)
                    return refuse(code, results);
                PortalRequest::start(kRemoteDesktop, QStringLiteral("Start"),
                                     {handle, QString(), QVariantMap()},
                                     [this, session, refuse](uint code, const QVariantMap &results) {
                    const std::optional<Cast> cast = code == 0 ? castFrom(session, results)
                                                               : std::nullopt;
                    if (!cast) {
                        // A Start that fails or reports no stream still leaves an open session,
                        // which is closed here before refusing.
                        closeSession(session);
                        return refuse(code, results);
                    }
                    saveToken(PortalGrant::RemoteDesktop, results);
                    pointer_ = *cast;
                    // From here warpPointer sends moves; pointer_ holds the session path, node and
                    // monitor area they need.
                    pointerControl_ = PointerControl::Granted;
                });
            });
        });
    });
}

QPoint PortalPlatform::pointerPosition()
{
    const QImage frame = stream_.frame();
    // With no cursor in the stream, the last known or last warped position is returned.
    if (const std::optional<QPoint> cursor = stream_.cursor()) {
        // The cursor comes in the stream's pixels; the monitor may have more
        // pixels than points.
        const double scale = frame.isNull() || view_.area.width() <= 0
                                 ? 1.0
                                 : double(frame.width()) / view_.area.width();
        // For example a frame 2560 pixels wide over an area 1280 points wide gives scale 2, so
        // cursor (1000, 500) becomes (500, 250) plus the area's top-left.
        lastPointer_ = view_.area.topLeft() + QPoint(qRound(cursor->x() / scale),
                                                     qRound(cursor->y() / scale));
    }
    return lastPointer_;
}

void PortalPlatform::warpPointer(QPoint global)
{
    // Each move is a message to the desktop and a new frame from it: none
    // where the pointer already is.
    if (pointerControl_ != PointerControl::Granted || global == pointerPosition())
        return;
    // The message carries the session, an empty options map, the pointer stream's node and x and y
    // as doubles.
    QDBusMessage move = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kRemoteDesktop,
                                                       QStringLiteral("NotifyPointerMotionAbsolute"));
    // In the stream's own coordinates, its monitor's points.
    const QPoint inStream = global - pointer_.area.topLeft();
    move.setArguments({QVariant::fromValue(QDBusObjectPath(pointer_.session)), QVariantMap(),
                       pointer_.node, double(inStream.x()), double(inStream.y())});
    // Sent without waiting for a reply; lastPointer_ takes the target at once so the next
    // pointerPosition call reflects the move before a new frame arrives.
    QDBusConnection::sessionBus().send(move);
    lastPointer_ = global;
}

QImage PortalPlatform::captureRect(int left, int top, int width, int height)
{
    const QImage frame = stream_.frame();
    if (width <= 0 || height <= 0 || frame.isNull() || view_.area.width() <= 0)
        return {};
    // Frame pixels per global point, as in pointerPosition.
    const double scale = double(frame.width()) / view_.area.width();
    // For example with the area at x 1920 and scale 2, left 2000 maps to pixel column 160.
    const QPoint origin(qRound((left - view_.area.x()) * scale), qRound((top - view_.area.y()) * scale));
    // Off the monitor reads black.
    QImage picture = frame.copy(QRect(origin, QSize(width, height)));
    return picture;
}

QImage PortalPlatform::captureDisplay(int index)
{
    // The screen cast shares a single monitor, so only index 0 has an image.
    return index == 0 ? stream_.frame() : QImage();
}

void PortalPlatform::setActionHandler(std::function<void(DesktopAction)> handler)
{
    actionHandler_ = std::move(handler);
    // A session is made only once, and only when the GlobalShortcuts interface reports a version
    // of at least 1.
    if (actionHandler_ && shortcutsSession_.isEmpty() && portalVersion(kShortcuts) >= 1)
        bindShortcuts();
}

void PortalPlatform::bindShortcuts()
{
    // Both types must be registered before the shortcut list is put into the BindShortcuts call.
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
    PortalRequest::start(kShortcuts, QStringLiteral("CreateSession"), {sessionOptions()},
                         [this](uint code, const QVariantMap &created) {
        const QString session = sessionOf(created);
        if (code != 0 || session.isEmpty())
            return;
        shortcutsSession_ = session;
        // Activated is emitted on the portal object for every session, so shortcutActivated
        // filters by session path.
        QDBusConnection::sessionBus().connect(
            kPortalService, kPortalPath, kShortcuts, QStringLiteral("Activated"), this,
            SLOT(shortcutActivated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
        // a(sa{sv}): each action's name and what the desktop shows for it.
        QList<PortalShortcut> shortcuts;
        // Each action is offered under its name as the shortcut id, with its description for the
        // desktop to show.
        for (const DesktopActionInfo &info : kDesktopActions)
            shortcuts.append({QString::fromLatin1(info.name.data(), qsizetype(info.name.size())),
                              {{QStringLiteral("description"),
                                QString::fromLatin1(info.description.data(),
                                                    qsizetype(info.description.size()))}}});
        PortalRequest::start(kShortcuts, QStringLiteral("BindShortcuts"),
                             {QVariant::fromValue(QDBusObjectPath(session)),
                              QVariant::fromValue(shortcuts), QString(), QVariantMap()},
                             [this](uint code, const QVariantMap &) { shortcutsBound_ = code == 0; });
    });
}

void PortalPlatform::shortcutActivated(const QDBusObjectPath &session, const QString &id,
                                       qulonglong, const QVariantMap &)
{
    // Activations from other sessions, or before a handler is set, are ignored.
    if (session.path() != shortcutsSession_ || !actionHandler_)
        return;
    // Ids that desktopActionNamed does not know are dropped.
    if (const auto action = desktopActionNamed(id.toStdString()))
        actionHandler_(*action);
}

QString PortalPlatform::keysInForce()
{
    if (shortcutsBound_)
        return QStringLiteral("Keys: Glintwell's shortcuts in the desktop's settings, and "
                              "glintwell --action NAME.");
    return QStringLiteral("Keys: bind glintwell --action NAME to keys in the desktop's "
                          "keyboard settings.");
}

QString PortalPlatform::alwaysOnTopAdvice()
{
    // keptOnTop_ turns true only after keepDisplayWindowOnTop installed the KWin script without a
    // problem.
    if (waylandDesktopIs(QLatin1StringView("KDE")))
        return keptOnTop_ ? QStringLiteral("On top: KWin keeps the Display Window above the others.")
                          : QStringLiteral("On top: Keep on Top, or ") + kKdeKeepAboveByHand;
    return QStringLiteral("On top: Alt+Space over the Display Window (its title bar's menu), "
                          "\"Always on Top\".");
}

QString PortalPlatform::keepDisplayWindowOnTop()
{
    // The script is Glintwell's own data, not the user's settings.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // A relative path would put the script somewhere that depends on the working directory, so it
    // is refused along with an empty one.
    if (data.isEmpty() || QDir::isRelativePath(data))
        return QStringLiteral("Glintwell has no data folder for the KWin script (HOME and "
                              "XDG_DATA_HOME are not set). ") + kKdeKeepAboveByHand;
    const QString problem = installKWinKeepAbove(data + QStringLiteral("/glintwell"));
    // Once true it stays true; a later failed install does not undo an earlier success.
    keptOnTop_ = keptOnTop_ || problem.isEmpty();
    return problem;
}
