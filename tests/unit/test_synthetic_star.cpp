/*
 * Checks renderSyntheticStar by turning each stored screen value back into linear light with
 * srgbToLight before measuring anything. The profile must be symmetric and falling, and its light
 * one sigma out must be exp(-1/2) of the centre's. Its light-weighted centroid must land within
 * 0.03 pixel of a sub-pixel centre, a ring radius must leave the middle dark, and noise must
 * repeat for each seed and average out to the sky level. screenValue runs the curve backwards, so
 * a test can state exactly which code a given light must be stored as.
 */
#include "focus/Srgb.h"
#include "focus/SyntheticStar.h"

#include <QTest>

#include <cmath>

// The star that starsim shows and the Focus Meter's tests measure: where its
// light is centred, how it falls off and how the screen stores it.
class TestSyntheticStar : public QObject {
    Q_OBJECT
private slots:
    void peakAtCentreAndSymmetricFalloff();
    void lightIsCentredOnSubPixelCentre_data();
    void lightIsCentredOnSubPixelCentre();
    void donutIsDarkInTheMiddle();
    void noiseIsSeeded();
};

namespace {
int grey(const QImage &image, int x, int y)
{
    const QRgb pixel = image.pixel(x, y);
    // The sky is grey: -1 flags a tinted pixel.
    return qRed(pixel) == qGreen(pixel) && qGreen(pixel) == qBlue(pixel) ? qRed(pixel) : -1;
}

int screenValue(double light)
{
    // Walks the codes upward and returns the first whose upper rounding edge, the light at code +
    // 0.5, lies above the given light, so each light maps to the code it rounds to. Any light at
    // or above the edge of code 254 gives 255.
    for (int code = 0; code < 255; ++code)
        if (light < srgbToLight((code + 0.5) / 255))
            return code;
    return 255;
}
} // namespace

void TestSyntheticStar::peakAtCentreAndSymmetricFalloff()
{
    SyntheticStar star;
    star.centre = QPointF(15, 12);
    star.sigma = 2;
    star.amplitude = 0.6;
    star.sky = 0;
    const QImage image = renderSyntheticStar(QSize(31, 25), star);
    QCOMPARE(image.size(), QSize(31, 25));
    // Starts above 255 so that d = 0, the centre itself, passes the falling check on the first
    // round.
    int previous = 256;
    for (int d = 0; d <= 10; ++d) {
        const int right = grey(image, 15 + d, 12);
        QCOMPARE(grey(image, 15 - d, 12), right);
        QCOMPARE(grey(image, 15, 12 + d), right);
        QCOMPARE(grey(image, 15, 12 - d), right);
        QCOMPARE(grey(image, 15 + d, 12 + d), grey(image, 15 - d, 12 - d));
        QVERIFY(right < previous || right == 0);
        previous = right;
    }
    // The screen stores light through the sRGB curve: one sigma out, the
    // light is exp(-1/2) of the centre's, not the screen value.
    const double centreLight = srgbToLight(grey(image, 15, 12) / 255.0);
    QVERIFY(std::abs(centreLight - 0.6 * 0.98) < 0.01);
    // Both lights are recovered from whole codes, so the ratio is only compared within 0.03 to
    // allow for that rounding.
    const double sigmaLight = srgbToLight(grey(image, 17, 12) / 255.0);
    QVERIFY(std::abs(sigmaLight / centreLight - std::exp(-0.5)) < 0.03);
    // This exact check requires the centre's light to be stored as the nearest code, the one
    // screenValue picks, not a code rounded down.
    QCOMPARE(grey(image, 15, 12), screenValue(0.6 * 0.9801));
    // A zero sky leaves the far corner at code 0.
    QCOMPARE(grey(image, 0, 0), 0);
}

void TestSyntheticStar::lightIsCentredOnSubPixelCentre_data()
{
    QTest::addColumn<QPointF>("centre");
    QTest::addColumn<double>("sigma");
    QTest::newRow("whole pixel") << QPointF(20, 20) << 2.0;
    QTest::newRow("half way across") << QPointF(20.5, 20) << 2.0;
    QTest::newRow("quarters") << QPointF(17.25, 22.75) << 3.0;
    QTest::newRow("narrow star, a tenth off") << QPointF(20.1, 19.9) << 1.0;
}

void TestSyntheticStar::lightIsCentredOnSubPixelCentre()
{
    QFETCH(QPointF, centre);
    QFETCH(double, sigma);
    SyntheticStar star;
    star.centre = centre;
    star.sigma = sigma;
    // A zero sky keeps the background from adding weight that would pull the centroid toward the
    // image centre.
    star.sky = 0;
    const QImage image = renderSyntheticStar(QSize(41, 41), star);
    double sum = 0, sumX = 0, sumY = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // Each pixel is weighted by the light recovered through srgbToLight, not by its stored
            // code.
            const double light = srgbToLight(grey(image, x, y) / 255.0);
            sum += light;
            sumX += light * x;
            sumY += light * y;
        }
    QVERIFY(std::abs(sumX / sum - centre.x()) < 0.03);
    QVERIFY(std::abs(sumY / sum - centre.y()) < 0.03);
}

void TestSyntheticStar::donutIsDarkInTheMiddle()
{
    SyntheticStar star;
    star.centre = QPointF(30, 30);
    // A sigma of 1.5 keeps the ring thin compared with its radius of 10, so the middle and the
    // corner both stay at code 0.
    star.sigma = 1.5;
    star.ringRadius = 10;
    star.sky = 0;
    const QImage image = renderSyntheticStar(QSize(61, 61), star);
    QCOMPARE(grey(image, 30, 30), 0);
    // Each point lies on the ring: three of them are 10 pixels out along an axis, and (37, 37) is
    // 7·√2 ≈ 9.9 out along the diagonal.
    for (const QPoint onRing : {QPoint(40, 30), QPoint(20, 30), QPoint(30, 40), QPoint(37, 37)})
        QVERIFY(grey(image, onRing.x(), onRing.y()) > 150);
    QCOMPARE(grey(image, 0, 0), 0);
}

void TestSyntheticStar::noiseIsSeeded()
{
    SyntheticStar star;
    star.centre = QPointF(20, 15);
    star.sky = 0.01;
    star.noise = 0.005;
    // The third argument seeds the noise, and the next two lines must see the same image for 7 and
    // a different one for 8.
    const QImage first = renderSyntheticStar(QSize(40, 30), star, 7);
    QCOMPARE(renderSyntheticStar(QSize(40, 30), star, 7), first);
    QVERIFY(renderSyntheticStar(QSize(40, 30), star, 8) != first);
    double sky = 0;
    for (int x = 0; x < 40; ++x)
        sky += srgbToLight(grey(first, x, 0) / 255.0);
    // The 40 pixels of row 0 are averaged in linear light and must land within 0.003 of the sky
    // level 0.01.
    QVERIFY(std::abs(sky / 40 - 0.01) < 0.003); // dark, and the noise averages out
}

QTEST_APPLESS_MAIN(TestSyntheticStar)
#include "test_synthetic_star.moc"
