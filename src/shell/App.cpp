#include "App.h"

#include "SharedState.h"
#include "display/Window1.h"
#include "platform/DesktopSession.h"
#include "platform/Platform.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

namespace {
constexpr int kNoDesktopStatus = 2;

int refuse(const QString &message)
{
    std::fprintf(stderr, "glintwell: %s\n", qPrintable(message));
    return kNoDesktopStatus;
}
} // namespace

void App::Event_Open()
{
    Module1::AutoTrackMode = QStringLiteral("False");
    prefModule::Mag = kDefaultMagnification;
    prefModule::wTop = 50;
    prefModule::wLeft = 180;
    prefModule::wWidth = 510;
    prefModule::wHeight = 334;
    Module1::initScreen();

    Module1::w = new Window1;
    Module1::w->setGeometry(prefModule::wLeft, prefModule::wTop, prefModule::wWidth,
                            prefModule::wHeight);
    Module1::w->setBackdrop(platform().captureDisplay(0));
    Module1::w->show();
    Module1::N = prefModule::Mag;
    prefModule::wIsOpen = true;
}

int runGlintwell(int argc, char **argv)
{
    const QString problem = prepareX11Session();
    if (!problem.isEmpty())
        return refuse(problem);

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Glintwell"));
    QString whyNot;
    std::unique_ptr<Platform> desktop = createDesktopPlatform(&whyNot);
    if (!desktop)
        return refuse(whyNot);
    installPlatform(std::move(desktop));

    App app;
    // The open handler runs inside the event loop, so no timer can tick
    // before it has returned.
    QTimer::singleShot(0, &app, &App::Event_Open);
    return application.exec();
}
