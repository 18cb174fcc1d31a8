#include "App.h"

#include "SharedState.h"
#include "SessionEnd.h"
#include "panel/Window2.h"
#include "platform/DesktopSession.h"
#include "platform/Platform.h"
#include "prefs/Preferences.h"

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
    prefModule::getPlist();
    Module1::initScreen();
    Window2::instance()->show();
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

    quitThroughControlPanelOnSessionEnd();
    App app;
    // The open handler runs inside the event loop, so no timer can tick
    // before it has returned.
    QTimer::singleShot(0, &app, &App::Event_Open);
    return application.exec();
}
