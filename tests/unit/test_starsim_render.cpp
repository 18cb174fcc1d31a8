/*
 * Checks renderStar by reading its pixels back as grey levels through grey, which returns -1 for
 * any tinted pixel so that a colour cast fails every comparison. A star centred on a whole pixel
 * must peak at the given level and fall off equally in every direction. A star at a sub-pixel
 * centre must have its brightness-weighted centroid within 0.03 pixel of that centre. A noisy sky
 * must repeat for the same last argument and change for another.
 */
#include "StarImage.h"

#include <QTest>

#include <cmath>

// The star that starsim draws: where its light is centred and how it falls off.
class TestStarsimRender : public QObject {
    Q_OBJECT
private slots:
    void peakAtCentreAndSymmetricFalloff();
    void centroidFollowsSubPixelCentre_data();
    void centroidFollowsSubPixelCentre();
    void noiseIsSeeded();
};

namespace {
int grey(const QImage &image, int x, int y)
{
    const QRgb pixel = image.pixel(x, y);
    // The sky is grey: -1 flags a tinted pixel.
    return qRed(pixel) == qGreen(pixel) && qGreen(pixel) == qBlue(pixel) ? qRed(pixel) : -1;
}
} // namespace

void TestStarsimRender::peakAtCentreAndSymmetricFalloff()
{
    // Centre (15, 12) is the middle of a 31 by 25 image, so every pixel up to 10 away on either
    // axis stays inside it.
    const QImage image = renderStar(QSize(31, 25), QPointF(15, 12), StarLook{2.0, 200, 0}, 1);
    QCOMPARE(image.size(), QSize(31, 25));
    // With the third StarLook value 0, where noiseIsSeeded passes 10.0, the centre pixel must read
    // exactly the 200 that was asked for.
    QCOMPARE(grey(image, 15, 12), 200);
    int previous = 200;
    for (int d = 1; d <= 10; ++d) {
        const int right = grey(image, 15 + d, 12);
        QCOMPARE(grey(image, 15 - d, 12), right);
        QCOMPARE(grey(image, 15, 12 + d), right);
        QCOMPARE(grey(image, 15, 12 - d), right);
        QCOMPARE(grey(image, 15 + d, 12 + d), grey(image, 15 - d, 12 - d));
        // Each step outward must be strictly darker until the profile has rounded down to 0, after
        // which repeated zeros are allowed.
        QVERIFY(right < previous || right == 0);
        previous = right;
    }
    // One sigma out the profile is at exp(-1/2) of the peak.
    QCOMPARE(grey(image, 17, 12), int(std::lround(200 * std::exp(-0.5))));
    // The corners lie about 19.2 pixels from the centre (sqrt(15² + 12²)), far enough that the
    // level must round to 0.
    QCOMPARE(grey(image, 0, 0), 0);
    QCOMPARE(grey(image, 30, 24), 0);
}

void TestStarsimRender::centroidFollowsSubPixelCentre_data()
{
    QTest::addColumn<QPointF>("centre");
    QTest::addColumn<double>("sigma");
    QTest::newRow("whole pixel") << QPointF(20, 20) << 2.0;
    QTest::newRow("half way across") << QPointF(20.5, 20) << 2.0;
    QTest::newRow("quarters") << QPointF(17.25, 22.75) << 3.0;
    QTest::newRow("narrow star, a tenth off") << QPointF(20.1, 19.9) << 1.0;
}

void TestStarsimRender::centroidFollowsSubPixelCentre()
{
    QFETCH(QPointF, centre);
    QFETCH(double, sigma);
    const QImage image = renderStar(QSize(41, 41), centre, StarLook{sigma, 255, 0}, 1);
    // Sums of level, level·x and level·y over all 41 by 41 pixels give the brightness-weighted
    // mean position.
    double sum = 0, sumX = 0, sumY = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const int level = grey(image, x, y);
            sum += level;
            sumX += level * x;
            sumY += level * y;
        }
    // The 0.03 tolerance absorbs rounding to whole grey levels and the tails that the image edges
    // cut off.
    QVERIFY(std::abs(sumX / sum - centre.x()) < 0.03);
    QVERIFY(std::abs(sumY / sum - centre.y()) < 0.03);
    // Rounding picks the pixel nearest the centre. For (20.5, 20), lround rounds the half away
    // from zero, so it picks 21, and pixels 20 and 21 are then equally bright, which is why the
    // checks use >= rather than >.
    const QPoint brightest(int(std::lround(centre.x())), int(std::lround(centre.y())));
    QVERIFY(grey(image, brightest.x(), brightest.y()) >= grey(image, brightest.x() + 1, brightest.y()));
    QVERIFY(grey(image, brightest.x(), brightest.y()) >= grey(image, brightest.x() - 1, brightest.y()));
}

void TestStarsimRender::noiseIsSeeded()
{
    const StarLook noisy{2.0, 255, 10.0};
    const QImage first = renderStar(QSize(40, 30), QPointF(20, 15), noisy, 7);
    // The same seed must reproduce the image exactly, and another seed must change it.
    QCOMPARE(renderStar(QSize(40, 30), QPointF(20, 15), noisy, 7), first);
    QVERIFY(renderStar(QSize(40, 30), QPointF(20, 15), noisy, 8) != first);
    // The sky is no longer black everywhere, but still dark on average.
    double sky = 0;
    for (int x = 0; x < 40; ++x)
        sky += grey(first, x, 0);
    // Row 0 is 15 rows above the star, so any level there comes from the sky noise.
    QVERIFY(sky > 0);
    QVERIFY(sky / 40 < 10);
}

QTEST_APPLESS_MAIN(TestStarsimRender)
#include "test_starsim_render.moc"
