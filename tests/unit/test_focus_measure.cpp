#include "focus/StarMeasure.h"
#include "focus/SyntheticStar.h"

#include <QTest>

#include <cmath>
#include <numbers>

namespace {
constexpr QSize kSquare(128, 128); // the largest square at one pixel a point

SyntheticStar gaussian(double sigma, QPointF centre, double noise)
{
    SyntheticStar star;
    star.centre = centre;
    star.sigma = sigma;
    star.amplitude = 0.5;
    star.sky = 0.05;
    star.noise = noise;
    return star;
}

StarMeasurement measured(const SyntheticStar &star, quint32 seed = 1, QSize size = kSquare)
{
    StarMeasurer measurer(256);
    return measurer.measure(renderSyntheticStar(size, star, seed));
}

double centreError(const StarMeasurement &measurement, const SyntheticStar &star)
{
    const QPointF off = measurement.centre - star.centre;
    return std::hypot(off.x(), off.y());
}
} // namespace

Q_DECLARE_METATYPE(SyntheticStar)

class TestFocusMeasure : public QObject {
    Q_OBJECT
private slots:
    void hfdOfGaussians_data();
    void hfdOfGaussians();
    void centroidWithoutNoise_data();
    void centroidWithoutNoise();
    void centroidScatterAtSnr20_data();
    void centroidScatterAtSnr20();
    void noiseAloneIsNoStar_data();
    void noiseAloneIsNoStar();
    void saturatedStarIsFlagged();
    void donutIsMeasured();
    void picturesTooSmallOrNull();
    void squareFollowsTheStar();
};

void TestFocusMeasure::hfdOfGaussians_data()
{
    QTest::addColumn<double>("sigma");
    QTest::addColumn<QPointF>("centre");
    for (double sigma : {1.0, 1.5, 2.0, 3.0, 5.0, 8.0}) {
        // On a pixel's centre, between two, and on a corner.
        for (QPointF centre : {QPointF(64, 64), QPointF(64.3, 63.8), QPointF(63.5, 64.5)})
            QTest::addRow("sigma %.1f at (%.1f, %.1f)", sigma, centre.x(), centre.y()) << sigma << centre;
    }
}

// The screen's noise of about one step in the sky's 8-bit value.
void TestFocusMeasure::hfdOfGaussians()
{
    QFETCH(double, sigma);
    QFETCH(QPointF, centre);
    const SyntheticStar star = gaussian(sigma, centre, 0.005);
    const StarMeasurement m = measured(star);
    QVERIFY(m.found);
    const double truth = 2 * std::sqrt(2 * std::log(2.0)) * sigma;
    QVERIFY2(std::abs(m.hfd / truth - 1) < 0.05, qPrintable(QString("HFD %1, true %2").arg(m.hfd).arg(truth)));
    QVERIFY2(std::abs(m.fwhm / truth - 1) < 0.05, qPrintable(QString("FWHM %1, true %2").arg(m.fwhm).arg(truth)));
    QVERIFY(m.snr >= 20);
    QCOMPARE(m.saturated, 0);
    QVERIFY(m.peak > 150 && m.peak < 255);
}

void TestFocusMeasure::centroidWithoutNoise_data()
{
    QTest::addColumn<double>("sigma");
    QTest::addColumn<QPointF>("centre");
    for (double sigma : {1.0, 2.0, 4.0, 8.0}) {
        for (QPointF centre : {QPointF(64.25, 63.9), QPointF(60.5, 66.5), QPointF(70.1, 58.7)})
            QTest::addRow("sigma %.0f at (%.2f, %.2f)", sigma, centre.x(), centre.y()) << sigma << centre;
    }
}

void TestFocusMeasure::centroidWithoutNoise()
{
    QFETCH(double, sigma);
    QFETCH(QPointF, centre);
    const SyntheticStar star = gaussian(sigma, centre, 0);
    const StarMeasurement m = measured(star);
    QVERIFY(m.found);
    QVERIFY2(centreError(m, star) < 0.01, qPrintable(QString("off by %1").arg(centreError(m, star))));
}

void TestFocusMeasure::centroidScatterAtSnr20_data()
{
    QTest::addColumn<double>("sigma");
    for (double sigma : {1.0, 2.0, 4.0, 8.0})
        QTest::addRow("sigma %.0f", sigma) << sigma;
}

// Noise moves any centroid. No unbiased one scatters less than the
// Cramér-Rao limit, sqrt(8 pi) sigma² noise / flux on each axis for a
// Gaussian in even noise: at SNR 20 that is 0.04 pixel for a star of sigma
// 1, and grows with sigma. The centroid must come close to it (over 30
// renderings), and stay within 0.05 pixel for the small star.
void TestFocusMeasure::centroidScatterAtSnr20()
{
    QFETCH(double, sigma);
    // A grey sky, so that the strong noise is not cut off at black.
    SyntheticStar star = gaussian(sigma, {}, 0);
    star.sky = 0.3;
    star.amplitude = 0.3;
    const double aperture = 1.3 * 2 * std::sqrt(2 * std::log(2.0)) * sigma + 2;
    const double flux = star.amplitude * 2 * std::numbers::pi * sigma * sigma;
    star.noise = flux / (20 * std::sqrt(std::numbers::pi) * aperture);
    double squares = 0, snr = 0;
    constexpr int kRenderings = 30;
    for (int seed = 1; seed <= kRenderings; ++seed) {
        star.centre = QPointF(64 + std::fmod(0.37 * seed, 1.0), 64 + std::fmod(0.61 * seed, 1.0));
        const StarMeasurement m = measured(star, quint32(seed));
        QVERIFY(m.found);
        squares += std::pow(centreError(m, star), 2);
        snr += m.snr;
    }
    QVERIFY2(snr / kRenderings >= 18 && snr / kRenderings <= 30, qPrintable(QString::number(snr / kRenderings)));
    const double scatter = std::sqrt(squares / kRenderings);
    const double limit = std::sqrt(2.0) * std::sqrt(8 * std::numbers::pi) * sigma * sigma * star.noise / flux;
    QVERIFY2(scatter <= 1.25 * limit, qPrintable(QString("scatter %1, limit %2").arg(scatter).arg(limit)));
    if (sigma == 1)
        QVERIFY(scatter < 0.05);
}

void TestFocusMeasure::noiseAloneIsNoStar_data()
{
    QTest::addColumn<double>("sky");
    QTest::addColumn<double>("noise");
    QTest::newRow("black") << 0.0 << 0.0;
    QTest::newRow("flat grey") << 0.3 << 0.0;
    QTest::newRow("dark sky, faint noise") << 0.02 << 0.002;
    QTest::newRow("grey sky, strong noise") << 0.2 << 0.03;
    QTest::newRow("noise clipped at black") << 0.0 << 0.01;
    QTest::newRow("strong noise clipped at black") << 0.0 << 0.05;
}

void TestFocusMeasure::noiseAloneIsNoStar()
{
    QFETCH(double, sky);
    QFETCH(double, noise);
    SyntheticStar nothing;
    nothing.amplitude = 0;
    nothing.sky = sky;
    nothing.noise = noise;
    for (quint32 seed = 1; seed <= 10; ++seed)
        QVERIFY2(!measured(nothing, seed).found, qPrintable(QString("seed %1").arg(seed)));
}

void TestFocusMeasure::saturatedStarIsFlagged()
{
    SyntheticStar star = gaussian(3, QPointF(64.2, 63.6), 0.005);
    star.amplitude = 4; // the core clips at white
    const StarMeasurement m = measured(star);
    QVERIFY(m.found);
    QCOMPARE(m.peak, 255);
    QVERIFY(m.saturated > 20);
    // The fit leaves the clipped core out and finds the width in the wings.
    QVERIFY(std::abs(m.fwhm / (2 * std::sqrt(2 * std::log(2.0)) * 3) - 1) < 0.05);
    QVERIFY(centreError(m, star) < 0.05);
}

void TestFocusMeasure::donutIsMeasured()
{
    SyntheticStar star;
    star.centre = QPointF(63.7, 64.4);
    star.ringRadius = 12;
    star.sigma = 2;
    star.amplitude = 0.4;
    star.sky = 0.05;
    star.noise = 0.005;
    const StarMeasurement m = measured(star);
    QVERIFY(m.found);
    QVERIFY2(std::abs(m.hfd / trueHfd(star) - 1) < 0.05, qPrintable(QString::number(m.hfd)));
    QCOMPARE(m.fwhm, 0.0); // dark in the middle: no Gaussian core
    QVERIFY(centreError(m, star) < 0.05);
}

void TestFocusMeasure::picturesTooSmallOrNull()
{
    StarMeasurer measurer(256);
    QVERIFY(!measurer.measure(QImage()).found);
    QImage tiny(2, 2, QImage::Format_RGB32);
    tiny.fill(Qt::white);
    QVERIFY(!measurer.measure(tiny).found);
    // A picture larger than the measurer was made for is measured all the same.
    const SyntheticStar star = gaussian(2, QPointF(150, 150), 0.005);
    QVERIFY(measurer.measure(renderSyntheticStar(QSize(300, 300), star, 1)).found);
}

void TestFocusMeasure::squareFollowsTheStar()
{
    QCOMPARE(focusSquareSide(StarMeasurement{}, kSquare, 1), kSmallestFocusSquare);
    const StarMeasurement small = measured(gaussian(1.5, QPointF(63.5, 63.5), 0.005));
    QCOMPARE(focusSquareSide(small, kSquare, 1), kSmallestFocusSquare);

    const StarMeasurement wide = measured(gaussian(8, QPointF(63.5, 63.5), 0.005));
    const int side = focusSquareSide(wide, kSquare, 1);
    QVERIFY(side > kSmallestFocusSquare && side < kLargestFocusSquare);
    QVERIFY(side >= 2 * wide.hfd);
    // A star away from the middle needs a larger square round the pointer.
    const StarMeasurement aside = measured(gaussian(8, QPointF(73.5, 63.5), 0.005));
    QVERIFY(focusSquareSide(aside, kSquare, 1) >= side + 18);
    // Twice the pixels per point, half the points.
    QCOMPARE(focusSquareSide(aside, kSquare, 2), std::max(kSmallestFocusSquare,
                                                          (focusSquareSide(aside, kSquare, 1) + 1) / 2));

    SyntheticStar donut = gaussian(3, QPointF(63.5, 63.5), 0.005);
    donut.ringRadius = 22;
    QCOMPARE(focusSquareSide(measured(donut), kSquare, 1), kLargestFocusSquare);
}

QTEST_APPLESS_MAIN(TestFocusMeasure)
#include "test_focus_measure.moc"
