#include "display/Window1.h"
#include "focus/FocusMeter.h"
#include "platform/PortalPlatform.h"
#include "shell/App.h"
#include "support/Glintwell.h"
#include "WaylandScreen.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QLineF>
#include <QLabel>
#include <QProcess>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {
QStringList portalCalls()
{
    const QDBusMessage reply = QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
        "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/standin",
        "org.glintwell.PortalStandIn", "Calls"));
    return reply.arguments().value(0).toStringList();
}

// How a Glintwell that should be running is: its exit and standard error
// when it has gone.
QByteArray stateOf(GlintwellProcess &glintwell)
{
    QProcess &process = glintwell.process();
    if (process.state() != QProcess::NotRunning)
        return "running";
    return (process.exitStatus() == QProcess::CrashExit
                ? QByteArray("killed (") + process.errorString().toLocal8Bit() + ")"
                : "exited with " + QByteArray::number(process.exitCode())) +
           ", standard error: " + process.readAllStandardError();
}
} // namespace

// Glintwell in a headless GNOME Wayland session, through the desktop
// portals: the test reads the screen and moves the pointer through the same
// portals, as a second client.
class TestWaylandSession : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void viewFollowsThePointerOverAPattern();
    void autoTrackFollowsADriftingStar();
    void desktopShortcutsArriveAsActions();
    void focusMeterMeasuresTheStarUnderThePointer();
    void refusesNamingWhatIsMissing();

private:
    bool movePointer(QPoint to);
    QRect waitForRedBox();
    QImage screen() { return portals_->captureDisplay(0); }

    QTemporaryDir settings_;
    PortalPlatform *portals_ = nullptr; // the platform in use, in scope_
    std::unique_ptr<PlatformScope> scope_;
};

void TestWaylandSession::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QString("wayland"));
    const QString missing = PortalPlatform::whatIsMissing();
    QVERIFY2(missing.isEmpty(), qPrintable(missing));
    // The test's own portal permissions stay out of the user's settings.
    qputenv("XDG_CONFIG_HOME", settings_.path().toLocal8Bit());
    auto portals = std::make_unique<PortalPlatform>();
    portals_ = portals.get();
    QString whyNot;
    QVERIFY2(portals_->start(&whyNot), qPrintable(whyNot));
    scope_ = std::make_unique<PlatformScope>(std::move(portals));
    Module1::initScreen();
    wireApplicationCommands();
    portals_->preparePointerControl();
    // A fresh compositor has no pointer until one has moved.
    QVERIFY(movePointer(QPoint(20, 20)));
    QTRY_VERIFY(!screen().isNull());
}

bool TestWaylandSession::movePointer(QPoint to)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        portals_->warpPointer(to);
        QTest::qWait(50);
        if (portals_->capabilities().pointerKnown && portals_->pointerPosition() == to)
            return true;
    }
    return false;
}

QRect TestWaylandSession::waitForRedBox()
{
    return ::waitForRedBox([this] { return screen(); },
                           [this](QPoint to) { portals_->warpPointer(to); },
                           portals_->pointerPosition());
}

void TestWaylandSession::viewFollowsThePointerOverAPattern()
{
    // A window filling the screen: where its pattern shows tells its place.
    PatternWindow pattern;
    pattern.showFullScreen();
    std::optional<QPoint> placed;
    QTRY_VERIFY_WITH_TIMEOUT((placed = patternOffset(screen())).has_value(), 10000);
    const QPoint offset = *placed;
    GlintwellProcess glintwell;
    QVERIFY(glintwell.start());
    const QRect box = waitForRedBox();
    QVERIFY(!box.isEmpty());
    QCOMPARE(box.size(), QSize(30, 30)); // three cells at the first run's 10x

    const QString problem = followPointerOverPattern([this] { return screen(); }, offset, box,
                                                     [this](QPoint to) { return movePointer(to); });
    QVERIFY2(problem.isEmpty(), qPrintable(problem));

    // The screen cast's permission is remembered for the next start.
    ::kill(pid_t(glintwell.process().processId()), SIGTERM);
    QVERIFY(glintwell.waitForExit());
    QVERIFY2(glintwell.exitCode() == 0,
             glintwell.process().readAllStandardError().constData());
    QFile ini(glintwell.configFolder() + "/glintwell.ini");
    QVERIFY(ini.open(QIODevice::ReadOnly));
    QVERIFY(ini.readAll().contains("screen_cast_token=standin-token-"));
    QVERIFY(!glintwell.readPreferences().isEmpty());
    QVERIFY(glintwell.start());
    QTRY_COMPARE_WITH_TIMEOUT(portalCalls().filter("restore_token=yes").size(), 1, 10000);
    // Pointer control is asked for only when Auto Track is first switched on.
    QVERIFY(portalCalls().filter("RemoteDesktop.SelectDevices").size() == 1); // the test's own
}

void TestWaylandSession::autoTrackFollowsADriftingStar()
{
    QProcess starsim;
    starsim.start(QStringLiteral(GLINTWELL_BINARY_DIR "/starsim"),
                  {"--full-screen", "--star", "1100,620", "--sigma", "2", "--drift-x", "1.5", "--drift-y",
                   "-1", "--noise", "1"});
    QVERIFY(starsim.waitForStarted());
    // The star starts at (1100, 620), in a corner that the compositor's
    // places for Glintwell's windows (centred) leave free, and drifts away
    // from them: under a window it would be hidden. Found before Glintwell's
    // windows open, it is looked for later only close to where its drift has
    // taken it, so that nothing brighter nearby is taken for it.
    const QPointF kDrift(1.5, -1); // points a second
    QPoint first;
    QElapsedTimer sinceFirst;
    // The compositor may show starsim's window before it fills the screen,
    // and the star elsewhere: it counts as found once two looks a second
    // apart agree with its drift.
    const auto found = [&] {
        first = starNear(screen(), QPoint(1100, 620), 20);
        sinceFirst.start();
        if (qRed(screen().pixel(first)) <= 200)
            return false;
        QTest::qWait(1000);
        const QPoint expected = first + (kDrift * (sinceFirst.elapsed() / 1000.0)).toPoint();
        return (starNear(screen(), expected, 6) - expected).manhattanLength() <= 2;
    };
    QTRY_VERIFY_WITH_TIMEOUT(found(), 15000);
    const auto starNow = [&] {
        return starNear(screen(), first + (kDrift * (sinceFirst.elapsed() / 1000.0)).toPoint(), 10);
    };

    GlintwellProcess glintwell;
    QVERIFY(glintwell.start());
    const QRect box = waitForRedBox();
    QVERIFY(!box.isEmpty());

    // The first Auto Track asks for pointer control; once granted, start
    // on the star.
    QVERIFY2(runAction("autotrack") == 0, stateOf(glintwell).constData());
    QTRY_VERIFY_WITH_TIMEOUT(portalCalls().filter("RemoteDesktop.Start").size() >= 2, 5000);
    QTest::qWait(500);
    QCOMPARE(runAction("normal"), 0);
    const QPoint start = starNow();
    QVERIFY(movePointer(start));
    QCOMPARE(runAction("autotrack"), 0);

    // The star drifts a point or two a second; the pointer must keep up.
    QTest::qWait(6000);
    const QPoint star = starNow();
    QVERIFY2(QLineF(star, start).length() > 6, "the star did not drift");
    const QPoint tracked = portals_->pointerPosition();
    QVERIFY2(std::abs(tracked.x() - star.x()) <= 3 && std::abs(tracked.y() - star.y()) <= 3,
             qPrintable(QString("pointer at %1,%2, star at %3,%4, started at %5,%6, red box at %7,%8")
                            .arg(tracked.x()).arg(tracked.y()).arg(star.x()).arg(star.y())
                            .arg(start.x()).arg(start.y()).arg(box.x()).arg(box.y())));

    QCOMPARE(runAction("normal"), 0);
    QTest::qWait(1000); // for the moves already on their way
    const QPoint stopped = portals_->pointerPosition();
    QTest::qWait(1500);
    QCOMPARE(portals_->pointerPosition(), stopped);
    starsim.kill();
    starsim.waitForFinished();
}

void TestWaylandSession::desktopShortcutsArriveAsActions()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.call(QDBusMessage::createMethodCall("org.freedesktop.portal.Desktop",
                                            "/org/freedesktop/portal/standin",
                                            "org.glintwell.PortalStandIn", "OfferShortcuts")
                 << true);
    GlintwellProcess glintwell;
    QVERIFY(glintwell.start());
    QTRY_VERIFY_WITH_TIMEOUT(
        !portalCalls()
             .filter("GlobalShortcuts.BindShortcuts autotrack normal show hide magnify-up "
                     "magnify-down")
             .isEmpty(),
        15000);
    QVERIFY(glintwell.readPreferences().isEmpty());
    // Hiding the Display Window saves the settings.
    bus.call(QDBusMessage::createMethodCall("org.freedesktop.portal.Desktop",
                                            "/org/freedesktop/portal/standin",
                                            "org.glintwell.PortalStandIn", "Activate")
             << QString("magnify-up"));
    bus.call(QDBusMessage::createMethodCall("org.freedesktop.portal.Desktop",
                                            "/org/freedesktop/portal/standin",
                                            "org.glintwell.PortalStandIn", "Activate")
             << QString("hide"));
    QTRY_VERIFY_WITH_TIMEOUT(glintwell.readPreferences().endsWith("#Mag 11\n"), 5000);
}

// The Focus Meter of this process, on the same portals: the star under the
// pointer as the screen cast shows it.
void TestWaylandSession::focusMeterMeasuresTheStarUnderThePointer()
{
    constexpr double kSigma = 2;
    constexpr double kGaussianHfd = 2.3548200450309493; // per point of sigma
    QProcess starsim;
    starsim.start(QStringLiteral(GLINTWELL_BINARY_DIR "/starsim"),
                  {"--full-screen", "--star", "1100,500", "--sigma", QString::number(kSigma)});
    QVERIFY(starsim.waitForStarted());
    QPoint star;
    QTRY_VERIFY_WITH_TIMEOUT(
        qRed(screen().pixel(star = starNear(screen(), QPoint(1100, 500), 20))) > 200, 10000);
    FocusMeter *meter = FocusMeter::instance();
    meter->show();
    QVERIFY(movePointer(star));
    QTRY_VERIFY_WITH_TIMEOUT(meter->Readout->currentIndex() == 0 &&
                                 std::abs(meter->HfdValue->text().toDouble() /
                                              (kSigma * kGaussianHfd) -
                                          1) < 0.15,
                             5000);

    // Away from the star, the meter says there is none.
    QVERIFY(movePointer(star - QPoint(0, 60)));
    QTRY_COMPARE_WITH_TIMEOUT(meter->Readout->currentWidget(), meter->NoStar, 5000);
    delete meter;
    starsim.kill();
    starsim.waitForFinished();
}

// A Wayland session without the portals: Glintwell says what is missing, on
// standard error and in a dialog, and does not start.
void TestWaylandSession::refusesNamingWhatIsMissing()
{
    GlintwellProcess glintwell;
    QProcessEnvironment environment = glintwell.process().processEnvironment();
    environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + settings_.filePath("no-bus"));
    glintwell.process().setProcessEnvironment(environment);
    QVERIFY(glintwell.start());
    QByteArray said;
    QTRY_VERIFY_WITH_TIMEOUT(
        (said += glintwell.process().readAllStandardError()).contains("there is no D-Bus session bus"),
        10000);
    QVERIFY2(said.contains("through the desktop portals"), said.constData());
    QCOMPARE(glintwell.process().state(), QProcess::Running); // the dialog waits for the user
}

QTEST_MAIN(TestWaylandSession)
#include "test_wayland_session.moc"
