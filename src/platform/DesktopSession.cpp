/*
 * Decides, before Qt starts, whether the session is one Glintwell can use, and if not, which Qt
 * platform can still show why. checkDesktopSession tests four things in order: a Wayland session,
 * a QT_QPA_PLATFORM other than xcb, an empty DISPLAY and an unreachable X server. refuseToRun
 * prints the problem and shows a dialog on the platform the check chose. Once the application
 * runs, createDesktopPlatform builds the X11 platform from Qt's own X connection.
 */
#include "DesktopSession.h"

#include "X11Platform.h"

#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QMessageBox>

#include <xcb/xcb.h>

#include <cstdio>

namespace {
// The exit status that refuseToRun returns.
constexpr int kCannotRunStatus = 2;

QString needsX11(const QString &detail)
{
    return QStringLiteral("Glintwell needs an X11 desktop session: it reads the screen, the "
                          "pointer and the keyboard through X11. %1")
        .arg(detail);
}

bool waylandSession()
{
    // Either sign is enough: the session type variable, or a Wayland socket name in the
    // environment.
    return qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

bool xDisplayReachable()
{
    // Qt aborts when it cannot reach the display; ask the server first.
    xcb_connection_t *probe = xcb_connect(nullptr, nullptr);
    // xcb_connect returns a connection object even when it fails, so the error is read from that
    // object and the object is disconnected either way.
    const bool reachable = xcb_connection_has_error(probe) == 0;
    xcb_disconnect(probe);
    return reachable;
}

bool qtHasWaylandPlatform()
{
    const QDir platforms(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms"));
    // A Wayland platform plugin in Qt's plugin folder lets the refusal dialog open without X.
    return !platforms.entryList({QStringLiteral("libqwayland*.so")}).isEmpty();
}
} // namespace

SessionCheck checkDesktopSession()
{
    const bool haveDisplay = !qEnvironmentVariableIsEmpty("DISPLAY");
    if (waylandSession()) {
        const QString advice = QStringLiteral(
            "This is a Wayland session, where programs may not read the screen or the keyboard "
            "of other programs; under XWayland Glintwell would see only a black screen. Log out, "
            "choose an X11 (Xorg) session on the login screen (often under a gear icon), and "
            "start Glintwell again.");
        // With a reachable XWayland display the dialog opens on xcb. Otherwise it opens on Wayland
        // if Qt has the plugin, and if not, only standard error carries the message.
        if (haveDisplay && xDisplayReachable())
            return {needsX11(advice), "xcb"};
        return {needsX11(advice), qtHasWaylandPlatform() ? "wayland" : ""};
    }
    const QByteArray requested = qgetenv("QT_QPA_PLATFORM");
    if (!requested.isEmpty() && requested != "xcb")
        return {needsX11(QStringLiteral("QT_QPA_PLATFORM asks for \"%1\" instead.")
                             .arg(QString::fromLocal8Bit(requested))),
                {}};
    if (!haveDisplay)
        return {needsX11(QStringLiteral("No X display is set (DISPLAY is empty).")), {}};
    if (!xDisplayReachable())
        return {needsX11(QStringLiteral("The X display \"%1\" cannot be reached.")
                             .arg(qEnvironmentVariable("DISPLAY"))),
                {}};
    return {};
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
    // For example, ":1.0" gives ":1" and "host:10.2" gives "host:10", while ":0" has no dot and is
    // returned unchanged.
    return colon >= 0 && dot > colon ? display.left(dot) : display;
}

int refuseToRun(const SessionCheck &session, int argc, char **argv)
{
    std::fprintf(stderr, "glintwell: %s\n", qPrintable(session.problem));
    if (!session.dialogPlatform.isEmpty()) {
        // Set before the QApplication is built, because Qt reads the platform when the application
        // is constructed.
        qputenv("QT_QPA_PLATFORM", session.dialogPlatform);
        QApplication application(argc, argv);
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Glintwell"), session.problem,
                        QMessageBox::Ok);
        box.setTextFormat(Qt::PlainText);
        box.exec();
    }
    return kCannotRunStatus;
}

std::unique_ptr<Platform> createDesktopPlatform(QString *whyNot)
{
    // A null x11 covers both a missing application and a platform other than xcb, so the message
    // names the platform Qt actually runs on.
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection() || !x11->display()) {
        *whyNot = needsX11(QStringLiteral("Qt runs on the \"%1\" platform here.")
                               .arg(QGuiApplication::platformName()));
        return nullptr;
    }
    return std::make_unique<X11Platform>(x11->display(), x11->connection());
}
