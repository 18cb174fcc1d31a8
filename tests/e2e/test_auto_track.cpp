#include "support/Glintwell.h"
#include "support/StarSim.h"
#include "support/Tools.h"

#include <QFile>
#include <QLineF>
#include <QRegularExpression>
#include <QTest>

#include <cmath>

namespace {
bool isMapped(const QString &id)
{
    return runTool("xwininfo", {"-id", id}).contains("Map State: IsViewable");
}
} // namespace

class TestAutoTrack : public QObject {
    Q_OBJECT
private slots:
    void pointerFollowsDriftingStarUntilNormal_data();
    void pointerFollowsDriftingStarUntilNormal();
    void chordsWorkWhileAnotherWindowHasTheFocus();
};

enum class DisplayWindow { Visible, Covered, Hidden };
Q_DECLARE_METATYPE(DisplayWindow)

void TestAutoTrack::pointerFollowsDriftingStarUntilNormal_data()
{
    // Auto Track on and off by its key chords, or by actions handed over by
    // later starts, as a key bound in the desktop's settings runs them.
    QTest::addColumn<bool>("byActions");
    QTest::addColumn<DisplayWindow>("displayWindow");
    QTest::newRow("key chords, Display Window in sight") << false << DisplayWindow::Visible;
    QTest::newRow("key chords, covered by an always-on-top window")
        << false << DisplayWindow::Covered;
    QTest::newRow("key chords, hidden with Alt+Shift") << false << DisplayWindow::Hidden;
    QTest::newRow("glintwell --action") << true << DisplayWindow::Visible;
}

void TestAutoTrack::pointerFollowsDriftingStarUntilNormal()
{
    QFETCH(bool, byActions);
    const auto take = [&](const QString &chord, const QString &action) {
        if (!byActions)
            return press(chord);
        GlintwellProcess later;
        QVERIFY(later.start({"--action", action}));
        QVERIFY(later.waitForExit());
        QCOMPARE(later.exitCode(), 0);
    };
    QFETCH(DisplayWindow, displayWindow);
    StarSim starsim;
    QVERIFY(starsim.start({"--geometry", "600x400+900+500", "--sigma", "2", "--drift-x", "2",
                           "--drift-y", "-1", "--noise", "1"}));
    const QString sky = waitForWindow("starsim");
    QVERIFY(!sky.isEmpty());
    GlintwellProcess glintwell;
    QVERIFY(glintwell.start());
    const QString display = waitForWindow("Display Window");
    QVERIFY(!display.isEmpty());
    // A bright star of its own right over the Display Window's red box: what
    // reading the screen back there would follow.
    StarSim cover;
    if (displayWindow == DisplayWindow::Covered) {
        QVERIFY(cover.start({"--geometry", "560x400+150+20", "--sigma", "3", "--star", "260,180",
                             "--on-top"}));
        QTRY_VERIFY(cover.star().x() > 0);
        QTest::qWait(500); // mapped and drawn
    }
    runTool("xdotool", {"windowactivate", "--sync", sky});
    if (displayWindow == DisplayWindow::Hidden) {
        press("alt+shift");
        QTRY_VERIFY(!isMapped(display));
    }

    const QPointF start = starsim.star();
    QVERIFY(start.x() > 0);
    runTool("xdotool", {"mousemove", QString::number(qRound(start.x())),
                        QString::number(qRound(start.y()))});
    take("super+alt", "autotrack");

    // The star drifts about 2 points a second; the pointer must keep up.
    QTest::qWait(6000);
    const QPointF star = starsim.star();
    QVERIFY2(QLineF(star, start).length() > 8, "the star did not drift");
    // It settles with the star a point above and a point left of the pointer's
    // own point (the capture origin is truncated), a step may be pending, and
    // the star drifts on between the two readings.
    const QPoint tracked = pointer();
    const QPointF apart = QPointF(tracked) - star;
    QVERIFY2(std::abs(apart.x()) <= 2.5 && std::abs(apart.y()) <= 2.5,
             qPrintable(QString("pointer at %1,%2, star at %3,%4")
                            .arg(tracked.x()).arg(tracked.y()).arg(star.x()).arg(star.y())));

    take("super+ctrl", "normal");
    const QPoint stopped = pointer();
    QTest::qWait(1500);
    QCOMPARE(pointer(), stopped);
}

void TestAutoTrack::chordsWorkWhileAnotherWindowHasTheFocus()
{
    StarSim starsim;
    QVERIFY(starsim.start({"--geometry", "400x300+900+500"}));
    const QString sky = waitForWindow("starsim");
    GlintwellProcess glintwell;
    QVERIFY(glintwell.start());
    const QString display = waitForWindow("Display Window");
    QVERIFY(!display.isEmpty());
    runTool("xdotool", {"windowactivate", "--sync", sky});
    QFile preferences(glintwell.preferencesFile());

    // Alt+Shift hides and saves once, however long it is held.
    runTool("xdotool", {"keydown", "alt+shift"});
    QTRY_VERIFY(!isMapped(display));
    QTRY_VERIFY(preferences.exists());
    preferences.remove();
    QTest::qWait(1000);
    runTool("xdotool", {"keyup", "alt+shift"});
    QVERIFY(!preferences.exists());

    press("ctrl+shift");
    QTRY_VERIFY(isMapped(display));
    QVERIFY(!preferences.exists());

    // The arrow keys step the magnification, 20 steps a second, to 3 and to 30.
    press("Down", 2000);
    press("alt+shift");
    QTRY_VERIFY(glintwell.readPreferences().endsWith("#Mag 3\n"));
    press("Up", 4000);
    press("ctrl+shift");
    QTRY_VERIFY(isMapped(display));
    press("alt+shift");
    QTRY_VERIFY(glintwell.readPreferences().endsWith("#Mag 30\n"));
}

QTEST_GUILESS_MAIN(TestAutoTrack)
#include "test_auto_track.moc"
