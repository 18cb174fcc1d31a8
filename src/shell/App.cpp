#include "App.h"

#include "CommandLine.h"
#include "MeasureCommand.h"
#include "SessionEnd.h"
#include "MenuBar1.h"
#include "Quit.h"
#include "display/PreciseTrack.h"
#include "display/Window1.h"
#include "panel/Window2.h"
#include "platform/DesktopSession.h"
#include "platform/Platform.h"
#include "prefs/Preferences.h"
#include "prefs/Settings.h"
#include "state/ApplicationCommands.h"
#include "state/SharedState.h"

#include <QApplication>
#include <QIcon>
#include <QTimer>

#include <cstring>

namespace {
// The icon in every size shipped, for the windows' title bars and task bars.
QIcon applicationIcon()
{
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/glintwell-%1.png").arg(size));
    return icon;
}
} // namespace

App::~App()
{
    // The Control Panel, with the Display Window it owns, goes while the
    // platform and the X connection are still there.
    delete Window2::existing();
}

void wireApplicationCommands()
{
    ApplicationCommands::installMenuBar = &MenuBar1::installOn;
    ApplicationCommands::quit = &quitGlintwell;
}

void App::Event_Open()
{
    Module1::AutoTrackMode = QStringLiteral("False");
    prefModule::getPlist();
    setPreciseTracking(readPreciseTracking());
    Module1::initScreen();
    Window2::instance(); // creates, opens and shows the Control Panel
}

int runGlintwell(int argc, char **argv)
{
    // A command of its own, for saved frames: no display needed.
    if (argc >= 2 && std::strcmp(argv[1], "measure") == 0)
        return runMeasureCommand(argc - 1, argv + 1);
    if (const std::optional<int> status = answerInformationalOptions(argc, argv))
        return *status;
    const SessionCheck session = checkDesktopSession();
    if (!session.problem.isEmpty())
        return refuseToRun(session, argc, argv);

    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Glintwell"));
    QGuiApplication::setDesktopFileName(QStringLiteral("glintwell"));
    QApplication::setWindowIcon(applicationIcon());
    QString whyNot;
    std::unique_ptr<Platform> desktop = createDesktopPlatform(&whyNot);
    if (!desktop)
        return refuseToRun({whyNot, {}}, argc, argv);
    const PlatformScope platformInUse(std::move(desktop));

    wireApplicationCommands();
    quitThroughControlPanelOnSessionEnd();
    App app;
    // The open handler runs inside the event loop, so no timer can tick
    // before it has returned.
    QTimer::singleShot(0, &app, &App::Event_Open);
    return application.exec();
}
