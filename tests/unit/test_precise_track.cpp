#include "display/PreciseTrack.h"
#include "display/ViewGeometry.h"
#include "focus/SyntheticStar.h"

#include <QTest>

#include <cmath>

// Precise tracking against a simulated screen: each tick captures the view
// round the pointer as the Display Window does (default window, magnification
// 10), with a star, and perhaps a hot pixel or another star, where the test
// puts them in global points.
namespace {
constexpr int F = 510, G = 334, N = 10;
constexpr double kTick = 0.1; // seconds

struct Sky {
    QPointF star;          // global points; the point (x, y) spans [x, x + 1)
    double brightness = 0.5;
    QPointF otherStar;     // none when at the origin
    QPoint hotPixel;       // none when at the origin
    quint32 seed = 1;
};

// The view's capture of this tick and where the star is to sit.
struct Tick {
    QImage picture;
    QPoint origin;
    QPointF target;
};

Tick capture(const Sky &sky, QPoint mouse)
{
    const ViewGeometry view = viewGeometry(F, G, N, mouse, 1);
    SyntheticStar star;
    star.sigma = 1.5;
    star.amplitude = sky.brightness;
    star.sky = 0.03;
    star.noise = 0.01;
    // Picture pixels have their centres at whole numbers.
    star.centre = sky.star - QPointF(view.captureOrigin) - QPointF(0.5, 0.5);
    std::vector<double> light = renderSyntheticLight(view.captureSize, star, sky.seed);
    if (!sky.otherStar.isNull()) {
        SyntheticStar other = star;
        other.sky = 0;
        other.noise = 0;
        other.amplitude = 0.9;
        other.centre = sky.otherStar - QPointF(view.captureOrigin) - QPointF(0.5, 0.5);
        const std::vector<double> more = renderSyntheticLight(view.captureSize, other);
        for (std::size_t i = 0; i < light.size(); ++i)
            light[i] += more[i];
    }
    QImage picture = screenPicture(view.captureSize, light);
    const QPoint hot = sky.hotPixel - view.captureOrigin;
    if (!sky.hotPixel.isNull() && picture.rect().contains(hot))
        picture.setPixel(hot, qRgb(255, 255, 255));
    return {picture, view.captureOrigin,
            QPointF(view.captureOrigin) + QPointF(view.captureSize.width(), view.captureSize.height()) / 2.0};
}

// Runs ticks while the sky changes by move(sky, seconds); returns the
// pointer moves and, per tick after settle seconds, the star's largest
// distance from the red box's middle on either axis.
struct Run {
    int moves = 0;
    double farthest = 0;
    QPoint pointer;
};

template <typename Move>
Run run(PreciseTracker &tracker, Sky &sky, QPoint mouse, double seconds, double settle, Move move)
{
    Run result;
    for (int i = 0; i * kTick < seconds; ++i) {
        move(sky, i * kTick);
        sky.seed = quint32(i + 1);
        const Tick tick = capture(sky, mouse);
        if (i * kTick >= settle)
            result.farthest = std::max({result.farthest, std::abs(sky.star.x() - tick.target.x()),
                                        std::abs(sky.star.y() - tick.target.y())});
        const QPoint to = tracker.step(tick.picture, tick.origin, 1, tick.target, mouse, i * kTick);
        result.moves += to != mouse;
        mouse = to;
    }
    result.pointer = mouse;
    return result;
}
} // namespace

class TestPreciseTrack : public QObject {
    Q_OBJECT
private slots:
    void stillStarStillPointer_data();
    void stillStarStillPointer();
    void followsDriftInEveryDirection_data();
    void followsDriftInEveryDirection();
    void refusesToJump_data();
    void refusesToJump();
    void aPointerMovedByHandTracksWhatItPointsAt();
};

void TestPreciseTrack::stillStarStillPointer_data()
{
    QTest::addColumn<QPointF>("offset");
    QTest::newRow("on a point") << QPointF(0, 0);
    QTest::newRow("between two points") << QPointF(0.5, 0);
    QTest::newRow("between four points") << QPointF(0.5, 0.5);
    QTest::newRow("a third of the way") << QPointF(0.33, -0.4);
}

// A minute of a still star, wherever it sits between points: at most ten
// pointer moves, and the star within a point of the red box's middle.
void TestPreciseTrack::stillStarStillPointer()
{
    QFETCH(QPointF, offset);
    PreciseTracker tracker;
    const QPoint mouse(800, 500);
    Sky sky;
    sky.star = capture(sky, mouse).target + QPointF(2, -1) + offset;
    const Run result = run(tracker, sky, mouse, 60, 1, [](Sky &, double) {});
    QVERIFY2(result.moves <= 10, qPrintable(QString("%1 moves").arg(result.moves)));
    QVERIFY2(result.farthest <= 1, qPrintable(QString("%1 points off").arg(result.farthest)));
}

void TestPreciseTrack::followsDriftInEveryDirection_data()
{
    QTest::addColumn<double>("speed");
    QTest::addColumn<double>("within");
    QTest::addColumn<int>("direction");
    for (int direction = 0; direction < 8; ++direction) {
        QTest::addRow("2 points a second at %d degrees", direction * 45) << 2.0 << 1.0 << direction;
        QTest::addRow("10 points a second at %d degrees", direction * 45) << 10.0 << 3.0 << direction;
    }
}

void TestPreciseTrack::followsDriftInEveryDirection()
{
    QFETCH(double, speed);
    QFETCH(double, within);
    QFETCH(int, direction);
    PreciseTracker tracker;
    const QPoint mouse(800, 500);
    Sky sky;
    const QPointF start = capture(sky, mouse).target + QPointF(0.3, 0.2);
    const double angle = direction * M_PI / 4;
    const QPointF velocity = speed * QPointF(std::cos(angle), std::sin(angle));
    const Run result = run(tracker, sky, mouse, 10, 2, [&](Sky &s, double t) { s.star = start + velocity * t; });
    QVERIFY2(result.farthest <= within, qPrintable(QString("%1 points off").arg(result.farthest)));
    QVERIFY(tracker.locked());
}

void TestPreciseTrack::refusesToJump_data()
{
    QTest::addColumn<bool>("brighterStar");
    QTest::addColumn<bool>("hotPixel");
    QTest::newRow("a brighter star beside it") << true << false;
    QTest::newRow("a hot pixel beside it") << false << true;
}

// The star fades out (a cloud) while a brighter star or a hot pixel shows
// a few points away: the pointer waits where it is, and takes the star up
// again when it comes back.
void TestPreciseTrack::refusesToJump()
{
    QFETCH(bool, brighterStar);
    QFETCH(bool, hotPixel);
    PreciseTracker tracker;
    const QPoint mouse(800, 500);
    Sky sky;
    sky.star = capture(sky, mouse).target + QPointF(0.2, 0.1);
    Run result = run(tracker, sky, mouse, 2, 0, [](Sky &, double) {});
    const QPoint settled = result.pointer;
    if (brighterStar)
        sky.otherStar = sky.star + QPointF(7, 4);
    if (hotPixel)
        sky.hotPixel = (sky.star + QPointF(-2, 2)).toPoint();
    result = run(tracker, sky, settled, 3, 0, [](Sky &s, double) { s.brightness = 0.02; });
    QCOMPARE(result.pointer, settled);
    QCOMPARE(result.moves, 0);
    result = run(tracker, sky, settled, 2, 0.5, [](Sky &s, double) { s.brightness = 0.5; });
    QVERIFY(result.farthest <= 1);
    QCOMPARE(result.pointer, settled);
}

void TestPreciseTrack::aPointerMovedByHandTracksWhatItPointsAt()
{
    PreciseTracker tracker;
    QPoint mouse(800, 500);
    Sky sky;
    sky.star = capture(sky, mouse).target + QPointF(0.2, 0.1);
    run(tracker, sky, mouse, 1, 0, [](Sky &, double) {});
    // The user points at another star 12 points away.
    sky.star += QPointF(12, -9);
    mouse += QPoint(12, -9);
    const Run result = run(tracker, sky, mouse, 2, 0.5, [](Sky &, double) {});
    QVERIFY(result.farthest <= 1);
    QVERIFY(tracker.locked());
}

QTEST_APPLESS_MAIN(TestPreciseTrack)
#include "test_precise_track.moc"
