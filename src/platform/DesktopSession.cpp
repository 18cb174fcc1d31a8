#include "DesktopSession.h"

#include "X11Platform.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

QString needsX11Message(const QString &detail)
{
    return QStringLiteral("Glintwell needs an X11 desktop session: it reads the screen, the pointer "
                          "and the keyboard through X11. %1")
        .arg(detail);
}

QString prepareX11Session()
{
    const QByteArray requested = qgetenv("QT_QPA_PLATFORM");
    if (!requested.isEmpty() && requested != "xcb")
        return needsX11Message(QStringLiteral("QT_QPA_PLATFORM asks for \"%1\" instead.")
                                   .arg(QString::fromLocal8Bit(requested)));
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
            return needsX11Message(QStringLiteral(
                "This is a Wayland session without X11. Log out and choose an X11 (Xorg) "
                "session on the login screen."));
        return needsX11Message(QStringLiteral("No X display is set (DISPLAY is empty)."));
    }
    // Qt aborts when it cannot reach the display; ask the server first.
    xcb_connection_t *probe = xcb_connect(nullptr, nullptr);
    const bool reachable = xcb_connection_has_error(probe) == 0;
    xcb_disconnect(probe);
    if (!reachable)
        return needsX11Message(QStringLiteral("The X display \"%1\" cannot be reached.")
                                   .arg(qEnvironmentVariable("DISPLAY")));
    qputenv("QT_QPA_PLATFORM", "xcb");
    return {};
}

std::unique_ptr<Platform> createDesktopPlatform(QString *whyNot)
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection() || !x11->display()) {
        *whyNot = needsX11Message(QStringLiteral("Qt runs on the \"%1\" platform here.")
                                      .arg(QGuiApplication::platformName()));
        return nullptr;
    }
    return std::make_unique<X11Platform>(x11->display(), x11->connection());
}
