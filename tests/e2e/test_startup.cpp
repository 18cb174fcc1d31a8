/*
 * Each test launches the program as its own child process through GlintwellProcess and finds the
 * child's windows on the X server by title. It then drives the child by closing a window through
 * the window manager, sending a signal, or typing keys with xdotool. Afterwards it checks the exit
 * code, stderr or stdout, and the preferences text the child wrote. No state is shared between
 * tests, and any environment change has to be set on the child's QProcess before start().
 */
#include "support/Glintwell.h"
#include "support/Tools.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <csignal>

class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void firstStartOpensDefaultPlacesAndCloseSaves();
    void signalsQuitTheSameWay_data();
    void signalsQuitTheSameWay();
    void startWithFileRestoresIt();
    void failedSaveIsToldAndQuittingGoesOn();
    void refusesWithoutX11_data();
    void refusesWithoutX11();
    void explainsWaylandInADialog();
    void answersVersionAndHelpWithoutADisplay();
};

// With no preferences stored, the windows open at the default places. Nothing is written at
// startup, and closing writes top before left and height before width: the panel's (10, 55)
// becomes "#Window2Position 55,10", and the 510x334 window at (180, 50) becomes "#wPosition
// 50,180" and "#wSize 334,510".
void TestStartup::firstStartOpensDefaultPlacesAndCloseSaves()
{
    GlintwellProcess glintwell;
    QVERIFY(glintwell.start());
    const QString display = waitForWindow("Display Window");
    const QString panel = waitForWindow("Control Panel");
    QVERIFY(!display.isEmpty());
    QVERIFY(!panel.isEmpty());
    QCOMPARE(windowGeometry(display), QRect(180, 50, 510, 334));
    QCOMPARE(windowGeometry(panel).topLeft(), QPoint(10, 55));
    QVERIFY(glintwell.readPreferences().isEmpty());
    // Both windows must carry a 48 by 48 icon, as listed by xprop.
    for (const QString &window : {display, panel})
        QVERIFY(runTool("xprop", {"-id", window, "_NET_WM_ICON"}).contains("Icon (48 x 48)"));

    // Closing the Control Panel alone ends the whole process, with exit code 0.
    closeThroughWindowManager(panel);
    QVERIFY(glintwell.waitForExit());
    QVERIFY(glintwell.exitedNormally());
    QCOMPARE(glintwell.exitCode(), 0);
    QCOMPARE(glintwell.readPreferences(),
             QByteArray("#Window2Position 55,10\n#wPosition 50,180\n#wSize 334,510\n#Mag 10\n"));
}

// Every row expects the same outcome: exit code 0 and a save.
void TestStartup::signalsQuitTheSameWay_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGHUP") << SIGHUP;
}

void TestStartup::signalsQuitTheSameWay()
{
    QFETCH(int, signal);
    GlintwellProcess glintwell;
    // A magnification of 21 differs from the default 10, so seeing it at the end of the saved text
    // shows that the signal led to a save of the loaded state.
    glintwell.writePreferences("#Mag 21\n#wSize 334,510\n");
    QVERIFY(glintwell.start());
    // The test waits for the panel so that the signal comes after startup rather than during it.
    QVERIFY(!waitForWindow("Control Panel").isEmpty());
    ::kill(pid_t(glintwell.process().processId()), signal);
    QVERIFY(glintwell.waitForExit());
    QCOMPARE(glintwell.exitCode(), 0);
    QVERIFY(glintwell.readPreferences().endsWith("#Mag 21\n"));
}

void TestStartup::startWithFileRestoresIt()
{
    GlintwellProcess glintwell;
    // These values are far from the defaults and must come back byte for byte, in the same line
    // order. The display geometry is read as top 300, left 600, height 400 and width 640.
    const QByteArray stored =
        "#Window2Position 700,900\n#wPosition 300,600\n#wSize 400,640\n#Mag 17\n";
    glintwell.writePreferences(stored);
    QVERIFY(glintwell.start());
    const QString display = waitForWindow("Display Window");
    const QString panel = waitForWindow("Control Panel");
    QCOMPARE(windowGeometry(display), QRect(600, 300, 640, 400));
    QCOMPARE(windowGeometry(panel).topLeft(), QPoint(900, 700));

    closeThroughWindowManager(panel);
    QVERIFY(glintwell.waitForExit());
    QCOMPARE(glintwell.exitCode(), 0);
    QCOMPARE(glintwell.readPreferences(), stored);
}

// A config folder that is a file: hiding the Display Window tells it in a
// notice that holds nothing up, and stderr tells it once, however often the
// save fails for that cause; quitting with the notice up just quits.
void TestStartup::failedSaveIsToldAndQuittingGoesOn()
{
    GlintwellProcess glintwell;
    // A plain file takes the folder's place, and XDG_CONFIG_HOME points at it, so any path below
    // it fails with "Not a directory".
    const QString notAFolder = QDir(glintwell.configFolder()).filePath("config");
    QFile file(notAFolder);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QProcessEnvironment environment = glintwell.process().processEnvironment();
    environment.insert("XDG_CONFIG_HOME", notAFolder);
    glintwell.process().setProcessEnvironment(environment);
    QVERIFY(glintwell.start());
    const QString panel = waitForWindow("Control Panel");
    QVERIFY(!waitForWindow("Display Window").isEmpty());

    // The chord is held for 300 ms before it is released, and hiding the Display Window tries a
    // save.
    runTool("xdotool", {"keydown", "alt+shift"}); // the hide chord
    QTest::qWait(300);
    runTool("xdotool", {"keyup", "alt+shift"});
    QVERIFY(!waitForWindow("Glintwell").isEmpty());

    closeThroughWindowManager(panel);
    QVERIFY(glintwell.waitForExit());
    QCOMPARE(glintwell.exitCode(), 0);
    const QString printed = QString::fromLocal8Bit(glintwell.process().readAllStandardError());
    // Hiding and quitting both try to save here, yet the message must appear exactly once.
    QCOMPARE(printed.count("Your settings could not be saved in " + notAFolder +
                           "/glintwell.txt: Not a directory."),
             1);
}

void TestStartup::refusesWithoutX11_data()
{
    QTest::addColumn<QString>("variable");
    QTest::addColumn<QString>("value");
    // DISPLAY is present but empty; this differs from the removed variable in
    // answersVersionAndHelpWithoutADisplay.
    QTest::newRow("no display") << "DISPLAY" << "";
    QTest::newRow("an unreachable display") << "DISPLAY" << ":4093";
    QTest::newRow("the offscreen platform") << "QT_QPA_PLATFORM" << "offscreen";
}

void TestStartup::refusesWithoutX11()
{
    QFETCH(QString, variable);
    QFETCH(QString, value);
    GlintwellProcess glintwell;
    QProcessEnvironment environment = glintwell.process().processEnvironment();
    environment.insert(variable, value);
    glintwell.process().setProcessEnvironment(environment);
    // Starting succeeds because the child runs; the refusal shows only as a normal exit with code
    // 2.
    QVERIFY(glintwell.start());
    QVERIFY(glintwell.waitForExit());
    QVERIFY(glintwell.exitedNormally());
    QCOMPARE(glintwell.exitCode(), 2);
    const QString message = QString::fromLocal8Bit(glintwell.process().readAllStandardError());
    QVERIFY2(message.contains("Glintwell needs an X11 desktop session"), qPrintable(message));
}

void TestStartup::explainsWaylandInADialog()
{
    // XWayland: an X display that sees none of the Wayland desktop.
    GlintwellProcess glintwell;
    // DISPLAY still reaches the test's X server, so the child can show a dialog titled "Glintwell"
    // as well as print the explanation.
    QProcessEnvironment environment = glintwell.process().processEnvironment();
    environment.insert("WAYLAND_DISPLAY", "wayland-0");
    environment.insert("XDG_SESSION_TYPE", "wayland");
    glintwell.process().setProcessEnvironment(environment);
    QVERIFY(glintwell.start());
    const QString dialog = waitForWindow("Glintwell");
    QVERIFY(!dialog.isEmpty());
    // The --sync option waits until the dialog is active, so Return goes to it; dismissing it ends
    // the child with exit code 2.
    runTool("xdotool", {"windowactivate", "--sync", dialog});
    runTool("xdotool", {"key", "Return"});
    QVERIFY(glintwell.waitForExit());
    QCOMPARE(glintwell.exitCode(), 2);
    const QString message = QString::fromLocal8Bit(glintwell.process().readAllStandardError());
    QVERIFY2(message.contains("This is a Wayland session") && message.contains("X11 (Xorg) session"),
             qPrintable(message));
}

void TestStartup::answersVersionAndHelpWithoutADisplay()
{
    // Each option gets a fresh process with DISPLAY removed; both must answer on stdout and exit
    // with code 0.
    for (const QString option : {"--version", "--help"}) {
        GlintwellProcess glintwell;
        QProcessEnvironment environment = glintwell.process().processEnvironment();
        environment.remove("DISPLAY");
        glintwell.process().setProcessEnvironment(environment);
        QVERIFY(glintwell.start({option}));
        QVERIFY(glintwell.waitForExit());
        QCOMPARE(glintwell.exitCode(), 0);
        const QString printed = QString::fromLocal8Bit(glintwell.process().readAllStandardOutput());
        QVERIFY2(printed.startsWith(option == "--version" ? "glintwell 2.1.0\n" : "Usage: glintwell"),
                 qPrintable(printed));
    }
}

// The runner needs no GUI of its own, because every window belongs to the child process.
QTEST_GUILESS_MAIN(TestStartup)
#include "test_startup.moc"
