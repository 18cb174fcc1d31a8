#include "display/AutoTrack.h"
#include "display/Window1.h"
#include "state/SharedState.h"
#include "support/FakePlatform.h"

#include <QImage>
#include <QTest>

using Offsets = QList<QPoint>;

class TestAutoTrack : public QObject {
    Q_OBJECT
private slots:
    void samplePoints_data();
    void samplePoints();
    void bandSumsOfCells();
    void votesAndSteps_data();
    void votesAndSteps();
    void brightnessIgnoresAlphaAndOutsidePixels();

    void init();
    void cleanup();
    void refreshTracksInAutoTrackMode_data();
    void refreshTracksInAutoTrackMode();
    void failedTrackingCaptureLeavesPointerAlone();
    void normalModeDoesNotTrack();

private:
    Window1 &placeWindow();
    FakePlatform *fake_ = nullptr;
};

namespace {
Cells<int> cells(std::initializer_list<int> values)
{
    Cells<int> result{};
    std::copy(values.begin(), values.end(), result.begin());
    return result;
}

const QRect kWindow(100, 50, 510, 334);
} // namespace

void TestAutoTrack::samplePoints_data()
{
    QTest::addColumn<QRect>("window");
    QTest::addColumn<int>("N");
    QTest::addColumn<double>("scaleFactor");
    QTest::addColumn<QRect>("captured");
    QTest::addColumn<QList<int>>("xs");
    QTest::addColumn<QList<int>>("ys");

    QTest::newRow("factor 1: the whole content area, sampled round its centre")
        << kWindow << 10 << 1.0 << kWindow << QList<int>{245, 255, 265} << QList<int>{157, 167, 177};
    QTest::newRow("factor 1, odd size: halves truncated")
        << QRect(100, 50, 511, 335) << 10 << 1.0 << QRect(100, 50, 511, 335)
        << QList<int>{245, 255, 265} << QList<int>{157, 167, 177};
    QTest::newRow("factor 1, magnification 30")
        << kWindow << 30 << 1.0 << kWindow << QList<int>{225, 255, 285} << QList<int>{137, 167, 197};
    QTest::newRow("factor 2: the red box's square at two pixels per point")
        << kWindow << 10 << 2.0 << QRect(340, 202, 60, 60) << QList<int>{10, 30, 50}
        << QList<int>{10, 30, 50};
    QTest::newRow("factor 2, odd size")
        << QRect(100, 50, 511, 335) << 10 << 2.0 << QRect(340, 202, 60, 60)
        << QList<int>{10, 30, 50} << QList<int>{10, 30, 50};
    QTest::newRow("factor 2, magnification 3")
        << kWindow << 3 << 2.0 << QRect(350, 212, 18, 18) << QList<int>{3, 9, 15}
        << QList<int>{3, 9, 15};
    // The square's 45 pixels hold three cells of 15; their middles at 7.5,
    // 22.5 and 37.5 are truncated.
    QTest::newRow("factor 1.5: the red box's square at one and a half pixels per point")
        << kWindow << 10 << 1.5 << QRect(340, 202, 45, 45) << QList<int>{7, 22, 37}
        << QList<int>{7, 22, 37};
    QTest::newRow("factor 3") << kWindow << 10 << 3.0 << QRect(340, 202, 90, 90)
                              << QList<int>{15, 45, 75} << QList<int>{15, 45, 75};
}

void TestAutoTrack::samplePoints()
{
    QFETCH(QRect, window);
    QFETCH(int, N);
    QFETCH(double, scaleFactor);
    QFETCH(QRect, captured);
    QFETCH(QList<int>, xs);
    QFETCH(QList<int>, ys);

    const TrackCapture capture = trackCapture(window.width(), window.height(), N, window, scaleFactor);
    QCOMPARE(capture.rect, captured);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            QCOMPARE(capture.samples[3 * r + c], QPoint(xs[c], ys[r]));
}

void TestAutoTrack::bandSumsOfCells()
{
    // Distinct powers of ten show which cells went into which band.
    const BandSums sums = bandSums(cells({1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000}));
    QCOMPARE(sums.upper, 111111);
    QCOMPARE(sums.lower, 111111000);
    QCOMPARE(sums.left, 11011011);
    QCOMPARE(sums.right, 110110110);
}

void TestAutoTrack::votesAndSteps_data()
{
    QTest::addColumn<QList<int>>("brightness"); // one tick's nine cells, row by row
    QTest::addColumn<int>("xIndexBefore");
    QTest::addColumn<int>("yIndexBefore");
    QTest::addColumn<int>("xIndexAfter");
    QTest::addColumn<int>("yIndexAfter");
    QTest::addColumn<QPoint>("move");

    const QList<int> topMiddle{0, 765, 0, 0, 0, 0, 0, 0, 0};
    QTest::newRow("uniform area: no votes, the pointer stays")
        << QList<int>(9, 300) << 0 << 0 << 0 << 0 << QPoint(0, 0);
    QTest::newRow("uniform area keeps earlier votes")
        << QList<int>(9, 300) << 1 << -1 << 1 << -1 << QPoint(0, 0);
    QTest::newRow("dark area: no votes")
        << QList<int>(9, 0) << 0 << 0 << 0 << 0 << QPoint(0, 0);
    QTest::newRow("middle cell only: equal sums")
        << QList<int>{0, 0, 0, 0, 765, 0, 0, 0, 0} << 0 << 0 << 0 << 0 << QPoint(0, 0);
    QTest::newRow("top middle, first tick: one vote up")
        << topMiddle << 0 << 0 << 0 << -1 << QPoint(0, 0);
    QTest::newRow("top middle, second tick: one point up")
        << topMiddle << 0 << -1 << 0 << 0 << QPoint(0, -1);
    QTest::newRow("bottom middle after a vote up: cancelled, no move")
        << QList<int>{0, 0, 0, 0, 0, 0, 0, 765, 0} << 0 << -1 << 0 << 0 << QPoint(0, 0);
    QTest::newRow("top left, first tick: both axes vote")
        << QList<int>{765, 0, 0, 0, 0, 0, 0, 0, 0} << 0 << 0 << -1 << -1 << QPoint(0, 0);
    QTest::newRow("top left, second tick: up and left at once")
        << QList<int>{765, 0, 0, 0, 0, 0, 0, 0, 0} << -1 << -1 << 0 << 0 << QPoint(-1, -1);
    QTest::newRow("bottom right, second tick: down and right")
        << QList<int>{0, 0, 0, 0, 0, 0, 0, 0, 765} << 1 << 1 << 0 << 0 << QPoint(1, 1);
    QTest::newRow("right column, second tick: only x moves")
        << QList<int>{0, 0, 200, 0, 0, 200, 0, 0, 200} << 1 << 0 << 0 << 0 << QPoint(1, 0);
    // upper 600 * 1.01 = 606 against lower 606: not strictly more.
    QTest::newRow("sums exactly 1 percent apart: no vote")
        << QList<int>{100, 100, 100, 100, 100, 100, 101, 102, 103} << 0 << 0 << 0 << 0
        << QPoint(0, 0);
    // lower 607 > 606; left 603 and right 606 stay within 1 percent.
    QTest::newRow("sums just over 1 percent apart: a vote")
        << QList<int>{100, 100, 100, 100, 100, 100, 101, 102, 104} << 0 << 0 << 0 << 1
        << QPoint(0, 0);
    QTest::newRow("left within 1 percent of right: no vote")
        << QList<int>{101, 100, 100, 100, 100, 100, 100, 100, 100} << 0 << 0 << 0 << 0
        << QPoint(0, 0);
}

void TestAutoTrack::votesAndSteps()
{
    QFETCH(QList<int>, brightness);
    QFETCH(int, xIndexBefore);
    QFETCH(int, yIndexBefore);
    QFETCH(int, xIndexAfter);
    QFETCH(int, yIndexAfter);
    QFETCH(QPoint, move);

    Cells<int> nine{};
    std::copy(brightness.begin(), brightness.end(), nine.begin());
    int xIndex = xIndexBefore;
    int yIndex = yIndexBefore;
    const QPoint mouse(700, 400);
    QCOMPARE(vote(bandSums(nine), mouse, xIndex, yIndex), mouse + move);
    QCOMPARE(xIndex, xIndexAfter);
    QCOMPARE(yIndex, yIndexAfter);
}

void TestAutoTrack::brightnessIgnoresAlphaAndOutsidePixels()
{
    QImage picture(3, 1, QImage::Format_ARGB32);
    picture.setPixel(0, 0, qRgba(10, 20, 30, 0));
    picture.setPixel(1, 0, qRgba(255, 255, 255, 255));
    picture.setPixel(2, 0, qRgba(1, 2, 3, 128));
    Cells<QPoint> samples{};
    samples.fill(QPoint(-1, 0)); // off the picture: black
    samples[0] = QPoint(0, 0);
    samples[4] = QPoint(1, 0);
    samples[8] = QPoint(2, 0);
    samples[5] = QPoint(3, 0);
    QCOMPARE(cellBrightness(picture, samples), cells({60, 0, 0, 0, 765, 0, 0, 0, 6}));
}

// The same steps wired into the refresh, against a scripted screen.

void TestAutoTrack::init()
{
    resetSharedState();
    fake_ = &installFakePlatform();
    fake_->pointer = QPoint(900, 700);
    Module1::N = 10;
    Module1::ScaleFactor = 1;
    Module1::AutoTrackMode = QStringLiteral("True");
}

void TestAutoTrack::cleanup()
{
    resetSharedState(); // also deletes the Display Window
}

// The Display Window, registered as the program's own; the test drives the ticks.
Window1 &TestAutoTrack::placeWindow()
{
    Module1::w = new Window1;
    Module1::w->Timer1.stop();
    Module1::w->setGeometry(kWindow);
    return *Module1::w;
}

void TestAutoTrack::refreshTracksInAutoTrackMode_data()
{
    QTest::addColumn<double>("scaleFactor");
    QTest::addColumn<Offsets>("moves"); // pointer after each tick, from the start

    // The screen is bright up and left of the point the red box's top-left
    // cell shows (two up and two left of the pointer), dark elsewhere, so
    // the pointer walks up and left one point every second tick.
    const Offsets upAndLeft{{0, 0}, {-1, -1}, {-1, -1}, {-2, -2}};
    QTest::newRow("factor 1") << 1.0 << upAndLeft;
    QTest::newRow("factor 1.5") << 1.5 << upAndLeft;
    QTest::newRow("factor 2") << 2.0 << upAndLeft;
}

void TestAutoTrack::refreshTracksInAutoTrackMode()
{
    QFETCH(double, scaleFactor);
    QFETCH(Offsets, moves);

    Module1::ScaleFactor = scaleFactor;
    fake_->scaleFactor = scaleFactor;
    const QPoint start = fake_->pointer;
    fake_->screen = QImage(QSize(1920, 1080) * scaleFactor, QImage::Format_RGB32);
    fake_->screen.fill(Qt::black);
    // Device pixels up to and including the point two up and two left.
    const QPoint brightEnd = (start - QPoint(1, 1)) * scaleFactor;
    for (int y = 0; y < brightEnd.y(); ++y)
        for (int x = 0; x < brightEnd.x(); ++x)
            fake_->screen.setPixel(x, y, qRgb(255, 255, 255));
    Window1 &window = placeWindow();
    QCOMPARE(window.geometry(), kWindow);

    for (const QPoint &move : moves) {
        window.details();
        QCOMPARE(fake_->warps.last(), start + move);
    }
    QCOMPARE(fake_->warps.size(), moves.size());
    // The votes come from the view's own capture: nothing is read back.
    QCOMPARE(fake_->captureRequests.size(), moves.size());
}

void TestAutoTrack::failedTrackingCaptureLeavesPointerAlone()
{
    Window1 &window = placeWindow();
    fake_->captureFails = true;
    Module1::XIndex = 1;
    Module1::YIndex = -1;

    window.details();
    QCOMPARE(fake_->captureRequests.size(), 1); // the view's, which failed
    QVERIFY(fake_->warps.isEmpty());
    QCOMPARE(Module1::XIndex, 1);
    QCOMPARE(Module1::YIndex, -1);
}

void TestAutoTrack::normalModeDoesNotTrack()
{
    Window1 &window = placeWindow();
    Module1::AutoTrackMode = QStringLiteral("False");
    Module1::YIndex = -1;
    fake_->screen = QImage(1920, 1080, QImage::Format_RGB32);
    fake_->screen.fill(Qt::white);

    window.details();
    QCOMPARE(fake_->captureRequests.size(), 1);
    QVERIFY(fake_->warps.isEmpty());
    QCOMPARE(Module1::YIndex, -1);
    QCOMPARE(window.lastRefreshTimes().trackNs, 0);
}

QTEST_MAIN(TestAutoTrack)
#include "test_auto_track.moc"
