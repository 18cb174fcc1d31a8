#include "DesktopSession.h"

#include "PortalPlatform.h"
#include "X11Platform.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QMessageBox>

#include <xcb/xcb.h>

#include <cstdio>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
constexpr int kCannotRunStatus = 2;

QString needsX11(const QString &detail)
{
    return QStringLiteral("Glintwell needs an X11 desktop session: it reads the screen, the "
                          "pointer and the keyboard through X11. %1")
        .arg(detail);
}

bool waylandSession()
{
    return qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

bool xDisplayReachable()
{
    // Qt aborts when it cannot reach the display; ask the server first.
    xcb_connection_t *probe = xcb_connect(nullptr, nullptr);
    const bool reachable = xcb_connection_has_error(probe) == 0;
    xcb_disconnect(probe);
    return reachable;
}

// The Wayland display's socket: WAYLAND_DISPLAY is a name in the runtime
// folder, or a path.
bool waylandDisplayReachable()
{
    QString name = qEnvironmentVariable("WAYLAND_DISPLAY", QStringLiteral("wayland-0"));
    if (!name.startsWith(u'/'))
        name = qEnvironmentVariable("XDG_RUNTIME_DIR") + u'/' + name;
    const QByteArray path = QFile::encodeName(name);
    sockaddr_un address{};
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") && !name.startsWith(u'/'))
        return false;
    if (size_t(path.size()) >= sizeof address.sun_path)
        return false;
    address.sun_family = AF_UNIX;
    std::copy(path.begin(), path.end(), address.sun_path);
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool reachable =
        probe >= 0 && ::connect(probe, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    if (probe >= 0)
        ::close(probe);
    return reachable;
}

QString waylandRefusal(const QString &missing)
{
    return QStringLiteral(
               "This is a Wayland session, where Glintwell reads the screen and moves the "
               "pointer through the desktop portals (GNOME 43 or later, KDE Plasma 5.27 or "
               "later), but %1. Log out, choose an X11 (Xorg) session on the login screen (often "
               "under a gear icon), and start Glintwell again.")
        .arg(missing);
}

bool qtHasWaylandPlatform()
{
    const QDir platforms(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms"));
    return !platforms.entryList({QStringLiteral("libqwayland*.so")}).isEmpty();
}
} // namespace

SessionCheck checkDesktopSession()
{
    const bool haveDisplay = !qEnvironmentVariableIsEmpty("DISPLAY");
    if (waylandSession()) {
        // Under XWayland Glintwell would see only a black screen: the
        // Wayland display or nothing.
        QString missing;
        if (!qtHasWaylandPlatform())
            missing = QStringLiteral("Qt's Wayland platform (package qt6-wayland) is not installed");
        else if (!waylandDisplayReachable())
            missing = QStringLiteral("the Wayland display \"%1\" cannot be reached")
                          .arg(qEnvironmentVariable("WAYLAND_DISPLAY", QStringLiteral("wayland-0")));
        if (missing.isEmpty())
            return {{}, {}, "wayland"};
        return {waylandRefusal(missing), haveDisplay && xDisplayReachable() ? "xcb" : "", {}};
    }
    const QByteArray requested = qgetenv("QT_QPA_PLATFORM");
    if (!requested.isEmpty() && requested != "xcb")
        return {needsX11(QStringLiteral("QT_QPA_PLATFORM asks for \"%1\" instead.")
                             .arg(QString::fromLocal8Bit(requested))),
                {},
                {}};
    if (!haveDisplay)
        return {needsX11(QStringLiteral("No X display is set (DISPLAY is empty).")), {}, {}};
    if (!xDisplayReachable())
        return {needsX11(QStringLiteral("The X display \"%1\" cannot be reached.")
                             .arg(qEnvironmentVariable("DISPLAY"))),
                {},
                {}};
    return {{}, {}, "xcb"};
}

QString sessionDisplayName()
{
    if (waylandSession()) {
        const QString wayland = qEnvironmentVariable("WAYLAND_DISPLAY");
        return wayland.isEmpty() ? QStringLiteral("wayland-0") : wayland;
    }
    // ":0" and ":0.0" are the same X display: drop the screen number.
    const QString display = qEnvironmentVariable("DISPLAY");
    const qsizetype colon = display.lastIndexOf(u':');
    const qsizetype dot = display.indexOf(u'.', colon);
    return colon >= 0 && dot > colon ? display.left(dot) : display;
}

int refuseToRun(const SessionCheck &session, int argc, char **argv)
{
    std::fprintf(stderr, "glintwell: %s\n", qPrintable(session.problem));
    const auto tell = [&] {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Glintwell"), session.problem,
                        QMessageBox::Ok);
        box.setTextFormat(Qt::PlainText);
        box.exec();
    };
    if (qApp) {
        tell();
    } else if (!session.dialogPlatform.isEmpty()) {
        qputenv("QT_QPA_PLATFORM", session.dialogPlatform);
        QApplication application(argc, argv);
        tell();
    }
    return kCannotRunStatus;
}

std::unique_ptr<Platform> createDesktopPlatform(QString *whyNot)
{
    if (QGuiApplication::platformName() == QLatin1String("wayland")) {
        QString missing = PortalPlatform::whatIsMissing();
        if (missing.isEmpty()) {
            auto portals = std::make_unique<PortalPlatform>();
            if (portals->start(&missing))
                return portals;
            missing = QStringLiteral("the screen cast did not start (%1)").arg(missing);
        }
        *whyNot = waylandRefusal(missing);
        return nullptr;
    }
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection() || !x11->display()) {
        *whyNot = needsX11(QStringLiteral("Qt runs on the \"%1\" platform here.")
                               .arg(QGuiApplication::platformName()));
        return nullptr;
    }
    return std::make_unique<X11Platform>(x11->display(), x11->connection());
}
