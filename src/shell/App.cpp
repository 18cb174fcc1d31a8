#include "App.h"

#include "CommandLine.h"
#include "InstanceChannel.h"
#include "MeasureCommand.h"
#include "SessionEnd.h"
#include "MenuBar1.h"
#include "Quit.h"
#include "display/PreciseTrack.h"
#include "display/Window1.h"
#include "panel/PanelActions.h"
#include "panel/Window2.h"
#include "platform/DesktopSession.h"
#include "platform/Platform.h"
#include "prefs/Preferences.h"
#include "state/Settings.h"
#include "state/ApplicationCommands.h"
#include "state/SharedState.h"

#include <QApplication>
#include <QCoreApplication>
#include <QIcon>
#include <QTimer>

#include <cstdio>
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

// Another start asked for the windows: restore and raise every open one,
// the Control Panel last with the keyboard focus, so that it is in sight.
void bringWindowsToFront()
{
    Window2 *panel = Window2::existing();
    const auto toFront = [](QWidget *window) {
        if (window->isMinimized())
            window->showNormal();
        window->raise();
    };
    for (QWidget *window : QApplication::topLevelWidgets())
        if (window->isVisible() && window != panel)
            toFront(window);
    if (panel) {
        toFront(panel);
        panel->activateWindow();
    }
    if (Module1::w && Module1::w->isVisible())
        Module1::w->raise();
}

void answerLaterStart(const InstanceRequest &request)
{
    if (request.action)
        perform(*request.action);
    else
        bringWindowsToFront();
}

int handToRunningInstance(DesktopAction action, int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    bool noInstance = false;
    const QString problem =
        sendToRunningInstance(currentInstancePlaces().socket, InstanceRequest{action}, &noInstance);
    if (problem.isEmpty())
        return 0;
    const std::string_view name = desktopActionInfo(action).name;
    if (noInstance)
        std::fprintf(stderr,
                     "glintwell: no Glintwell is running on this display to take the action "
                     "\"%.*s\".\n",
                     int(name.size()), name.data());
    else
        std::fprintf(stderr, "glintwell: the action \"%.*s\" was not taken: %s.\n",
                     int(name.size()), name.data(), qPrintable(problem));
    return kNotHandedOverStatus;
}

// Makes this start the display's one Glintwell; or hands over to the running
// one and gives the exit status.
std::optional<int> becomeTheOnlyInstance(const InstancePlaces &places, InstanceLock &lock,
                                         InstanceServer &laterStarts)
{
    QString problem;
    if (!lock.claim(&problem) && problem.isEmpty()) {
        bool noInstance = false;
        problem = sendToRunningInstance(places.socket, {}, &noInstance);
        if (problem.isEmpty())
            return 0;
        std::fprintf(stderr, "glintwell: Glintwell is already running on this display, but %s.\n",
                     qPrintable(problem));
        return kNotHandedOverStatus;
    }
    // Without the lock or the socket Glintwell still works; only a later
    // start cannot find it.
    if (problem.isEmpty())
        laterStarts.listen(places.socket, &problem);
    if (!problem.isEmpty())
        std::fprintf(stderr, "glintwell: a later start will not find this one: %s.\n",
                     qPrintable(problem));
    return std::nullopt;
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
    // A command of its own, for saved frames: no display and no running
    // instance involved.
    if (argc >= 2 && std::strcmp(argv[1], "measure") == 0)
        return runMeasureCommand(argc - 1, argv + 1);
    const CommandLine command = readCommandLine(argc, argv);
    if (command.exitStatus)
        return *command.exitStatus;
    if (command.action)
        return handToRunningInstance(*command.action, argc, argv);
    const SessionCheck session = checkDesktopSession();
    if (!session.problem.isEmpty())
        return refuseToRun(session, argc, argv);

    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Glintwell"));
    QGuiApplication::setDesktopFileName(QStringLiteral("glintwell"));
    QApplication::setWindowIcon(applicationIcon());

    const InstancePlaces places = currentInstancePlaces();
    InstanceLock lock(places.lockFile);
    InstanceServer laterStarts(answerLaterStart);
    if (const std::optional<int> status = becomeTheOnlyInstance(places, lock, laterStarts))
        return *status;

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
