/*
 * End-to-end tests of the rule of one Glintwell per X display, driven through GlintwellProcess and
 * command-line X tools. The helpers read a window's map state with xwininfo, find windows by exact
 * title with xdotool, and read the window manager's bottom-to-top order from the root window's
 * _NET_CLIENT_LIST_STACKING property. runGlintwell runs a second process to its end and returns
 * its exit status and standard error. The tests check that a later start raises and activates the
 * running windows without making new ones, that a killed instance does not block the next start,
 * that --action reaches the running instance, and how bad or unanswered actions are refused.
 */
#include "support/Glintwell.h"
#include "support/Tools.h"

#include <QTest>

#include <csignal>

namespace {
bool isViewable(const QString &id)
{
    // Not viewable once the window is minimised or hidden; the tests wait on this changing rather
    // than on the command that caused it.
    return runTool("xwininfo", {"-id", id}).contains("Map State: IsViewable");
}

// The windows titled name, shown or not.
QStringList windowsNamed(const QString &name)
{
    // The ^ and $ anchors make the search match the whole title, so a longer title that contains
    // the name is not counted.
    return runTool("xdotool", {"search", "--name", "^" + name + "$"})
        .split('\n', Qt::SkipEmptyParts);
}

// The client windows from bottom to top, as the window manager stacks them.
QStringList stacking()
{
    // xprop prints the ids after a '#', separated by commas; with the property absent or empty the
    // list comes back empty and indexOf gives -1.
    const QString listed = runTool("xprop", {"-root", "_NET_CLIENT_LIST_STACKING"});
    QStringList ids;
    for (const QString &hex : listed.section('#', 1).split(',', Qt::SkipEmptyParts))
        ids.append(QString::number(hex.trimmed().toULongLong(nullptr, 16)));
    return ids;
}

// Runs `glintwell --action name` (or other arguments) to its end.
struct Finished {
    // -1 stays when the process failed to start or did not end within 5 s, because runGlintwell
    // then returns {} with no errors text.
    int status = -1;
    QString errors;
};
Finished runGlintwell(const QStringList &arguments)
{
    GlintwellProcess glintwell;
    if (!glintwell.start(arguments) || !glintwell.waitForExit(5000))
        return {};
    return {glintwell.exitCode(),
            QString::fromLocal8Bit(glintwell.process().readAllStandardError())};
}
} // namespace

// One Glintwell per display: a later start brings the running one to the
// front, or hands it an action, and ends.
class TestSingleInstance : public QObject {
    Q_OBJECT
private slots:
    void laterStartBringsTheWindowsToTheFront();
    void aCrashedInstanceDoesNotBlockTheNextStart();
    void actionsReachTheRunningInstance();
    void actionsWithoutAnInstanceOrWithABadName_data();
    void actionsWithoutAnInstanceOrWithABadName();
};

void TestSingleInstance::laterStartBringsTheWindowsToTheFront()
{
    GlintwellProcess first;
    QVERIFY(first.start());
    const QString panel = waitForWindow("Control Panel");
    const QString display = waitForWindow("Display Window");
    QVERIFY(!panel.isEmpty() && !display.isEmpty());
    // Another program's window in front, and the Control Panel minimised.
    QProcess other;
    other.start(QStringLiteral(GLINTWELL_BINARY_DIR "/starsim"), {"--geometry", "600x400+0+0"});
    const QString sky = waitForWindow("starsim");
    QVERIFY(!sky.isEmpty());
    runTool("xdotool", {"windowactivate", "--sync", sky});
    // starsim keeps the focus while the Control Panel is minimised, so the later start has to
    // restore it, raise it and activate it.
    runTool("xdotool", {"windowminimize", "--sync", panel});
    QTRY_VERIFY(!isViewable(panel));

    GlintwellProcess second;
    QVERIFY(second.start());
    // Within a second or two, with status 0, and no second set of windows.
    QVERIFY(second.waitForExit(3000));
    QCOMPARE(second.exitCode(), 0);
    QTRY_VERIFY(isViewable(panel));
    // A higher index in the bottom-to-top list is nearer the top. Each stacking() call runs xprop
    // again.
    QTRY_VERIFY(stacking().indexOf(panel) > stacking().indexOf(sky));
    QTRY_COMPARE(runTool("xdotool", {"getactivewindow"}).trimmed(), panel);
    // Exactly one window of each title, and it is the one the first instance opened.
    QCOMPARE(windowsNamed("Control Panel"), QStringList{panel});
    QCOMPARE(windowsNamed("Display Window"), QStringList{display});
    QCOMPARE(first.process().state(), QProcess::Running);
    other.kill();
    other.waitForFinished();
}

void TestSingleInstance::aCrashedInstanceDoesNotBlockTheNextStart()
{
    GlintwellProcess crashed;
    QVERIFY(crashed.start());
    QVERIFY(!waitForWindow("Control Panel").isEmpty());
    ::kill(pid_t(crashed.process().processId()), SIGKILL);
    QVERIFY(crashed.waitForExit());
    QTRY_VERIFY(windowsNamed("Control Panel").isEmpty());

    // Its lock and socket are still there; the next start takes over.
    GlintwellProcess next;
    QVERIFY(next.start());
    QVERIFY(!waitForWindow("Control Panel").isEmpty());
    const Finished hidden = runGlintwell({"--action", "hide"});
    QCOMPARE(hidden.status, 0);
    // The running instance writes its preferences when it hides, so a file that begins with
    // #Window2Position shows that the new instance took the action.
    QTRY_VERIFY(next.readPreferences().startsWith("#Window2Position"));
    QCOMPARE(next.process().state(), QProcess::Running);
}

void TestSingleInstance::actionsReachTheRunningInstance()
{
    GlintwellProcess glintwell;
    glintwell.writePreferences("#Mag 10\n");
    QVERIFY(glintwell.start());
    const QString display = waitForWindow("Display Window");
    QVERIFY(!display.isEmpty());

    QCOMPARE(runGlintwell({"--action", "hide"}).status, 0);
    QTRY_VERIFY(!isViewable(display));
    QCOMPARE(runGlintwell({"--action=show"}).status, 0);
    QTRY_VERIFY(isViewable(display));
    // The arrow keys' steps: up to 30, down to 3.
    for (const char *step : {"magnify-up", "magnify-up", "magnify-up", "magnify-down"})
        QCOMPARE(runGlintwell({"--action", step}).status, 0);
    QCOMPARE(runGlintwell({"--action", "hide"}).status, 0);
    QTRY_VERIFY(glintwell.readPreferences().endsWith("#Mag 12\n"));
    // Show twice and hide twice change it once each.
    QCOMPARE(runGlintwell({"--action", "show"}).status, 0);
    // The second show on a window that is already shown must not open another one.
    QCOMPARE(runGlintwell({"--action", "show"}).status, 0);
    QTRY_VERIFY(isViewable(display));
    QCOMPARE(windowsNamed("Display Window"), QStringList{display});
}

void TestSingleInstance::actionsWithoutAnInstanceOrWithABadName_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    // Status 1 when no instance answers; status 2 for an action name that is unknown, missing or
    // empty.
    QTest::newRow("no instance")
        << QStringList{"--action", "show"} << 1
        << "no Glintwell is running on this display to take the action \"show\"";
    QTest::newRow("unknown name")
        << QStringList{"--action", "explode"} << 2
        << "unknown action \"explode\".\nThe actions are: autotrack, normal, show, hide, "
           "magnify-up, magnify-down.";
    QTest::newRow("no name")
        << QStringList{"--action"} << 2 << "--action needs the name of an action";
    // "--action=" gives an empty name, which is reported as an unknown action, not as a missing
    // one.
    QTest::newRow("empty name") << QStringList{"--action="} << 2 << "unknown action \"\"";
}

void TestSingleInstance::actionsWithoutAnInstanceOrWithABadName()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, message);
    const Finished finished = runGlintwell(arguments);
    QCOMPARE(finished.status, status);
    // The captured standard error is printed on failure. No Control Panel may appear, so none of
    // these starts opens a window.
    QVERIFY2(finished.errors.contains(message), qPrintable(finished.errors));
    QVERIFY(windowsNamed("Control Panel").isEmpty());
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "test_single_instance.moc"
