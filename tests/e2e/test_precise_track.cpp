#include "support/Glintwell.h"
#include "support/StarSim.h"
#include "support/Tools.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineF>
#include <QTest>

#include <cmath>

// Precise Tracking on a real X server: glintwell with the choice in its
// settings file, starsim showing a still or drifting star, the pointer
// read back with xdotool. With the default window and magnification the
// star sits at the middle of the red box, one point up and left of the
// pointer's own point.
namespace {
const QPointF kStarBesidePointer(1, 1);

class PreciseTracking {
public:
    bool start()
    {
        QFile ini(QDir(glintwell_.configFolder()).filePath("glintwell.ini"));
        if (!ini.open(QIODevice::WriteOnly) || ini.write("[tracking]\nprecise=true\n") < 0)
            return false;
        ini.close();
        return glintwell_.start() && !waitForWindow("Display Window").isEmpty();
    }
    // Points at the star and switches Auto Track on.
    void follow(StarSim &starsim)
    {
        runTool("xdotool", {"windowactivate", "--sync", waitForWindow("starsim")});
        const QPointF star = starsim.star();
        runTool("xdotool", {"mousemove", QString::number(qRound(star.x() + 1)), QString::number(qRound(star.y() + 1))});
        press("super+alt");
    }

private:
    GlintwellProcess glintwell_;
};

// How far the star is from where the pointer holds it, on either axis.
double offTrack(StarSim &starsim)
{
    const QPointF star = starsim.star();
    const QPointF apart = QPointF(pointer()) - star - kStarBesidePointer;
    return std::max(std::abs(apart.x()), std::abs(apart.y()));
}
} // namespace

class TestPreciseTrack : public QObject {
    Q_OBJECT
private slots:
    void stillStarStillPointer();
    void keepsUpWithDrift_data();
    void keepsUpWithDrift();
};

// Half a minute of a still star in noise: at most five pointer moves (ten a
// minute), and the star within a point all the while.
void TestPreciseTrack::stillStarStillPointer()
{
    StarSim starsim;
    QVERIFY(starsim.start({"--geometry", "600x400+900+500", "--sigma", "1.5", "--noise", "1", "--star",
                           "300.5,200.5"}));
    QVERIFY(!waitForWindow("starsim").isEmpty());
    PreciseTracking glintwell;
    QVERIFY(glintwell.start());
    glintwell.follow(starsim);
    QTest::qWait(1500);

    int moves = 0;
    double farthest = 0;
    QPoint last = pointer();
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 30000) {
        QTest::qWait(100);
        const QPoint now = pointer();
        moves += now != last;
        last = now;
        farthest = std::max(farthest, offTrack(starsim));
    }
    qInfo("still star: %d pointer moves in 30 s, at most %.2f points off", moves, farthest);
    QVERIFY2(moves <= 5, qPrintable(QString("%1 moves").arg(moves)));
    QVERIFY2(farthest <= 1, qPrintable(QString("%1 points off").arg(farthest)));
}

void TestPreciseTrack::keepsUpWithDrift_data()
{
    QTest::addColumn<double>("speed"); // points a second, diagonally down and to the left
    QTest::addColumn<double>("within");
    // The star's report and the pointer's read-back are a few hundredths
    // of a second apart: a fifth of a point at 2 points a second.
    QTest::newRow("2 points a second") << 2.0 << 1.2;
    QTest::newRow("10 points a second") << 10.0 << 3.0;
}

void TestPreciseTrack::keepsUpWithDrift()
{
    QFETCH(double, speed);
    QFETCH(double, within);
    const QString along = QString::number(speed / std::sqrt(2.0));
    StarSim starsim;
    QVERIFY(starsim.start({"--geometry", "900x700+500+200", "--sigma", "1.5", "--noise", "1", "--star",
                           "600,150", "--drift-x", "-" + along, "--drift-y", along}));
    QVERIFY(!waitForWindow("starsim").isEmpty());
    PreciseTracking glintwell;
    QVERIFY(glintwell.start());
    glintwell.follow(starsim);
    QTest::qWait(2000);

    const QPointF start = starsim.star();
    double farthest = 0, sum = 0;
    int samples = 0;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 8000) {
        QTest::qWait(100);
        const double off = offTrack(starsim);
        farthest = std::max(farthest, off);
        sum += off;
        ++samples;
    }
    qInfo("%.0f points a second: at most %.2f points off, %.2f on average", speed, farthest, sum / samples);
    QVERIFY2(QLineF(start, starsim.star()).length() > 0.7 * speed * 8, "the star did not drift");
    QVERIFY2(farthest <= within, qPrintable(QString("%1 points off at most, %2 on average").arg(farthest).arg(sum / samples)));
}

QTEST_GUILESS_MAIN(TestPreciseTrack)
#include "test_precise_track.moc"
