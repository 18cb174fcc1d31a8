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
    void pointerFollowsDriftingStarUntilNormal();
    void chordsWorkWhileAnotherWindowHasTheFocus();
};

void TestAutoTrack::pointerFollowsDriftingStarUntilNormal()
{
    StarSim starsim;
    QVERIFY(starsim.start({"--geometry", "600x400+900+500", "--sigma", "2", "--drift-x", "2",
                           "--drift-y", "-1", "--noise", "1"}));
    const QString sky = waitForWindow("starsim");
    QVERIFY(!sky.isEmpty());
    GlintwellProcess glintwell;
    QVERIFY(glintwell.start());
    QVERIFY(!waitForWindow("Display Window").isEmpty());
    runTool("xdotool", {"windowactivate", "--sync", sky});

    const QPointF start = starsim.star();
    QVERIFY(start.x() > 0);
    runTool("xdotool", {"mousemove", QString::number(qRound(start.x())),
                        QString::number(qRound(start.y()))});
    press("super+alt");

    // The star drifts about 2 points a second; the pointer must keep up.
    QTest::qWait(6000);
    const QPointF star = starsim.star();
    QVERIFY2(QLineF(star, start).length() > 8, "the star did not drift");
    // It settles with the star a point above and a point left of the pointer's
    // own point (the capture origin is truncated), and a step may be pending.
    const QPoint tracked = pointer();
    const QPointF apart = QPointF(tracked) - star;
    QVERIFY2(std::abs(apart.x()) <= 2.0 && std::abs(apart.y()) <= 2.0,
             qPrintable(QString("pointer at %1,%2, star at %3,%4")
                            .arg(tracked.x()).arg(tracked.y()).arg(star.x()).arg(star.y())));

    press("super+ctrl");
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
