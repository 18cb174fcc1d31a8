#include "focus/StarMeasure.h"
#include "focus/SyntheticStar.h"

#include <QTest>

#include <cmath>
#include <numbers>

// The star measurement on synthetic frames of known truth: Gaussian and
// Moffat stars and donuts, hot pixels and neighbours, in the sky's noise
// and the star's own, as 8-bit sRGB screen pictures and as linear 16-bit
// camera data.
namespace {
constexpr QSize kFrame(256, 256);
const QPointF kPointer(128, 128);

enum class Encoding { Screen8, Linear16 };

LinearFrame frameOf(const std::vector<double> &light, QSize size, Encoding encoding)
{
    LinearFrame frame;
    if (encoding == Encoding::Screen8) {
        linearFromScreen(screenPicture(size, light), frame);
        return frame;
    }
    frame.width = size.width();
    frame.height = size.height();
    frame.whiteLevel = 65535;
    for (double value : light)
        frame.samples.push_back(float(std::round(std::clamp(value, 0.0, 1.0) * 65535)));
    return frame;
}

LinearFrame render(const SyntheticStar &star, Encoding encoding, quint32 seed = 1, QSize size = kFrame)
{
    return frameOf(renderSyntheticLight(size, star, seed), size, encoding);
}

// The light's own scale of the frame: 1 on the screen, 65535 in 16 bits.
double unit(Encoding encoding)
{
    return encoding == Encoding::Screen8 ? 1 : 65535;
}

// A star at a peak SNR of 30 over a dark grey sky, a few pixels from the
// pointer and off the pixel grid by an amount that changes with the seed.
SyntheticStar star(double fwhm, double beta = 0, double ring = 0, quint32 seed = 1)
{
    SyntheticStar s;
    s.sigma = fwhm / 2.3548200450309493;
    s.beta = beta;
    s.ringRadius = ring;
    s.amplitude = 0.4;
    s.sky = 0.03;
    s.noise = s.amplitude / 30;
    s.electrons = 20000;
    s.centre = kPointer + QPointF(3 + std::fmod(0.37 * seed, 1.0), -2 + std::fmod(0.61 * seed, 1.0));
    return s;
}

void setPixel(LinearFrame &frame, QPoint at, double light)
{
    frame.samples[std::size_t(at.y() * frame.width + at.x())] = float(light * frame.whiteLevel);
}

QString describe(const StarMeasurement &m)
{
    return QStringLiteral("found %1 (%2), centre %3,%4, HFD %5, FWHM %6, SNR %7")
        .arg(m.found)
        .arg(QString::fromLatin1(noStarText(m.reason)))
        .arg(m.centre.x())
        .arg(m.centre.y())
        .arg(m.hfd)
        .arg(m.fwhm)
        .arg(m.snr);
}
} // namespace

Q_DECLARE_METATYPE(Encoding)
Q_DECLARE_METATYPE(NoStarReason)

class TestFocusMeasure : public QObject {
    Q_OBJECT
private slots:
    void sizesOfKnownStars_data();
    void sizesOfKnownStars();
    void snrIsTheFluxScatter_data();
    void snrIsTheFluxScatter();
    void centroidWithoutNoise_data();
    void centroidWithoutNoise();
    void noStarAndWhy_data();
    void noStarAndWhy();
    void starNotTheHotPixelBesideIt_data();
    void starNotTheHotPixelBesideIt();
    void theStarPointedAtNotABrighterNeighbour();
    void clippedStarsAreSaturated();
    void squareGrowsForLargeStarsOnly();
    void screenValuesRoundTrip();
};

void TestFocusMeasure::sizesOfKnownStars_data()
{
    QTest::addColumn<double>("fwhm");
    QTest::addColumn<double>("beta");
    QTest::addColumn<double>("ring");
    QTest::addColumn<Encoding>("encoding");
    struct Row {
        const char *name;
        double fwhm, beta, ring;
    };
    const Row rows[] = {
        {"Gaussian FWHM 3", 3, 0, 0},          {"Gaussian FWHM 5", 5, 0, 0},
        {"Gaussian FWHM 8", 8, 0, 0},          {"Moffat 2.5 FWHM 4", 4, 2.5, 0},
        {"Moffat 2.5 FWHM 8", 8, 2.5, 0},      {"Moffat 2.5 FWHM 12", 12, 2.5, 0},
        {"Moffat 3.5 FWHM 6", 6, 3.5, 0},      {"Moffat 5 FWHM 8", 8, 5, 0},
        {"donut radius 10", 4.7, 0, 10},       {"donut radius 22", 5.9, 0, 22},
        {"donut radius 30", 7, 0, 30},
        // Stars this wide are measured on binned pixels.
        {"Gaussian FWHM 30", 30, 0, 0},        {"Moffat 4 FWHM 24", 24, 4, 0},
    };
    for (const Row &row : rows) {
        QTest::addRow("%s, 8-bit sRGB", row.name) << row.fwhm << row.beta << row.ring << Encoding::Screen8;
        QTest::addRow("%s, 16-bit linear", row.name) << row.fwhm << row.beta << row.ring << Encoding::Linear16;
    }
}

// Over a few renderings: HFD within 3 % of the truth, FWHM within 5 % for
// a Gaussian and 10 % for a Moffat star, none for a donut; no single
// reading far off.
void TestFocusMeasure::sizesOfKnownStars()
{
    QFETCH(double, fwhm);
    QFETCH(double, beta);
    QFETCH(double, ring);
    QFETCH(Encoding, encoding);
    constexpr int kRenderings = 8;
    double hfd = 0, width = 0, offCentre = 0;
    for (quint32 seed = 1; seed <= kRenderings; ++seed) {
        const SyntheticStar s = star(fwhm, beta, ring, seed);
        const StarMeasurement m = measureStar(render(s, encoding, seed), kPointer);
        QVERIFY2(m.found, qPrintable(describe(m)));
        QVERIFY2(std::abs(m.hfd / trueHfd(s) - 1) < 0.15, qPrintable(describe(m)));
        hfd += m.hfd / trueHfd(s) / kRenderings;
        width += m.fwhm / trueFwhm(s) / kRenderings;
        offCentre += std::hypot(m.centre.x() - s.centre.x(), m.centre.y() - s.centre.y()) / kRenderings;
    }
    QVERIFY2(std::abs(hfd - 1) < 0.03, qPrintable(QString("HFD off by %1").arg(hfd - 1)));
    if (ring > 0)
        QCOMPARE(width, 0.0);
    else
        QVERIFY2(std::abs(width - 1) < (beta > 0 ? 0.10 : 0.05),
                 qPrintable(QString("FWHM off by %1").arg(width - 1)));
    QVERIFY2(offCentre < 0.25, qPrintable(QString("centre off by %1").arg(offCentre)));
}

void TestFocusMeasure::snrIsTheFluxScatter_data()
{
    QTest::addColumn<double>("fwhm");
    QTest::addColumn<double>("beta");
    QTest::addColumn<double>("skyNoise");
    QTest::addColumn<Encoding>("encoding");
    QTest::addColumn<bool>("gainKnown");
    // The star's shot noise from weak to dominant.
    QTest::newRow("sky noise mostly, 8-bit") << 4.0 << 0.0 << 0.013 << Encoding::Screen8 << false;
    QTest::newRow("shot noise mostly, 8-bit") << 4.0 << 0.0 << 0.002 << Encoding::Screen8 << false;
    QTest::newRow("shot noise mostly, Moffat, 16-bit") << 6.0 << 3.0 << 0.002 << Encoding::Linear16 << false;
    QTest::newRow("shot noise mostly, gain known, 16-bit") << 4.0 << 0.0 << 0.002 << Encoding::Linear16 << true;
    // Wide wings: the fit's share of the flux (the wings' light given back,
    // the aperture) is much of its noise.
    QTest::newRow("sky noise mostly, Moffat 2.5, 16-bit") << 8.0 << 2.5 << 0.013 << Encoding::Linear16 << false;
}

// The SNR claims the flux is known to one part in SNR: over many
// renderings, the flux's mean over its scatter must match it within 10 %.
// Fewer renderings leave that scatter itself uncertain by several percent.
void TestFocusMeasure::snrIsTheFluxScatter()
{
    QFETCH(double, fwhm);
    QFETCH(double, beta);
    QFETCH(double, skyNoise);
    QFETCH(Encoding, encoding);
    QFETCH(bool, gainKnown);
    constexpr int kRenderings = 600;
    constexpr QSize kSmall(64, 64);
    double sum = 0, squares = 0, snr = 0;
    for (quint32 seed = 1; seed <= kRenderings; ++seed) {
        SyntheticStar s = star(fwhm, beta, 0, seed);
        s.centre -= QPointF(96, 96);
        s.noise = skyNoise;
        s.electrons = 3000;
        LinearFrame frame = render(s, encoding, seed, kSmall);
        if (gainKnown)
            frame.electronsPerUnit = s.electrons / unit(encoding);
        const StarMeasurement m = measureStar(frame, QPointF(32, 32));
        QVERIFY2(m.found, qPrintable(describe(m)));
        sum += m.flux;
        squares += m.flux * m.flux;
        snr += m.snr / kRenderings;
    }
    const double mean = sum / kRenderings;
    const double scatter = std::sqrt(squares / kRenderings - mean * mean);
    QVERIFY2(std::abs(snr / (mean / scatter) - 1) < 0.10,
             qPrintable(QString("SNR %1, flux over its scatter %2").arg(snr).arg(mean / scatter)));
}

void TestFocusMeasure::centroidWithoutNoise_data()
{
    QTest::addColumn<double>("fwhm");
    QTest::addColumn<double>("ring");
    QTest::addColumn<QPointF>("offset");
    for (double fwhm : {2.5, 5.0, 10.0, 20.0})
        for (QPointF offset : {QPointF(0.25, -0.1), QPointF(-3.5, 2.5), QPointF(6.1, -5.3)})
            QTest::addRow("FWHM %.1f off by (%.2f, %.2f)", fwhm, offset.x(), offset.y()) << fwhm << 0.0 << offset;
    QTest::newRow("donut") << 5.0 << 15.0 << QPointF(2.3, -1.7);
}

void TestFocusMeasure::centroidWithoutNoise()
{
    QFETCH(double, fwhm);
    QFETCH(double, ring);
    QFETCH(QPointF, offset);
    SyntheticStar s = star(fwhm, 0, ring);
    s.noise = 0;
    s.electrons = 0;
    s.centre = kPointer + offset;
    const StarMeasurement m = measureStar(render(s, Encoding::Linear16), kPointer);
    QVERIFY2(m.found, qPrintable(describe(m)));
    QVERIFY2(std::hypot(m.centre.x() - s.centre.x(), m.centre.y() - s.centre.y()) < 0.02, qPrintable(describe(m)));
}

void TestFocusMeasure::noStarAndWhy_data()
{
    QTest::addColumn<double>("sky");
    QTest::addColumn<double>("noise");
    QTest::addColumn<int>("hotPixels"); // 1: a lone one, 2: a pair (a cosmic ray)
    QTest::addColumn<NoStarReason>("reason");
    QTest::newRow("black") << 0.0 << 0.0 << 0 << NoStarReason::TooFaint;
    QTest::newRow("flat grey") << 0.3 << 0.0 << 0 << NoStarReason::TooFaint;
    QTest::newRow("dark sky, faint noise") << 0.02 << 0.002 << 0 << NoStarReason::TooFaint;
    QTest::newRow("grey sky, strong noise") << 0.2 << 0.03 << 0 << NoStarReason::TooFaint;
    QTest::newRow("noise clipped at black") << 0.0 << 0.01 << 0 << NoStarReason::TooFaint;
    QTest::newRow("strong noise clipped at black") << 0.0 << 0.05 << 0 << NoStarReason::TooFaint;
    QTest::newRow("a lone hot pixel") << 0.03 << 0.005 << 1 << NoStarReason::HotPixel;
    QTest::newRow("a lone hot pixel on black") << 0.0 << 0.0 << 1 << NoStarReason::HotPixel;
    QTest::newRow("a cosmic ray's two pixels") << 0.03 << 0.005 << 2 << NoStarReason::HotPixel;
}

void TestFocusMeasure::noStarAndWhy()
{
    QFETCH(double, sky);
    QFETCH(double, noise);
    QFETCH(int, hotPixels);
    QFETCH(NoStarReason, reason);
    SyntheticStar nothing;
    nothing.amplitude = 0;
    nothing.sky = sky;
    nothing.noise = noise;
    for (Encoding encoding : {Encoding::Screen8, Encoding::Linear16}) {
        for (quint32 seed = 1; seed <= 5; ++seed) {
            LinearFrame frame = render(nothing, encoding, seed);
            for (int i = 0; i < hotPixels; ++i)
                setPixel(frame, QPoint(131 + i, 125), 1.0);
            const StarMeasurement m = measureStar(frame, kPointer);
            QVERIFY2(!m.found && m.reason == reason, qPrintable(describe(m)));
        }
    }
}

void TestFocusMeasure::starNotTheHotPixelBesideIt_data()
{
    QTest::addColumn<double>("distance");
    QTest::addColumn<double>("peakSnr");
    for (double distance : {3.0, 5.0, 9.0, 15.0})
        for (double snr : {10.0, 30.0})
            QTest::addRow("%.0f px away, star at peak SNR %.0f", distance, snr) << distance << snr;
}

// A faint star with a saturated hot pixel (or a pair) beside it, nearer
// the pointer than the star.
void TestFocusMeasure::starNotTheHotPixelBesideIt()
{
    QFETCH(double, distance);
    QFETCH(double, peakSnr);
    for (quint32 seed = 1; seed <= 6; ++seed) {
        SyntheticStar s = star(4, 0, 0, seed);
        s.amplitude = s.noise * peakSnr;
        for (Encoding encoding : {Encoding::Screen8, Encoding::Linear16}) {
            LinearFrame frame = render(s, encoding, seed);
            const double angle = seed * 1.1;
            const QPoint hot = (s.centre + distance * QPointF(std::cos(angle), std::sin(angle))).toPoint();
            setPixel(frame, hot, 1.0);
            if (seed % 2)
                setPixel(frame, hot + QPoint(1, 0), 1.0);
            const StarMeasurement m = measureStar(frame, QPointF(hot));
            QVERIFY2(m.found, qPrintable(describe(m)));
            QVERIFY2(std::hypot(m.centre.x() - s.centre.x(), m.centre.y() - s.centre.y()) < 0.5,
                     qPrintable(describe(m)));
            QVERIFY2(std::abs(m.hfd / trueHfd(s) - 1) < 0.2, qPrintable(describe(m)));
        }
    }
}

void TestFocusMeasure::theStarPointedAtNotABrighterNeighbour()
{
    SyntheticStar faint = star(4);
    faint.amplitude = 0.1;
    SyntheticStar bright = star(4);
    bright.amplitude = 0.8;
    bright.noise = 0;
    bright.electrons = 0;
    bright.sky = 0;
    bright.centre = faint.centre + QPointF(30, 12);
    std::vector<double> light = renderSyntheticLight(kFrame, faint);
    const std::vector<double> more = renderSyntheticLight(kFrame, bright);
    for (std::size_t i = 0; i < light.size(); ++i)
        light[i] += more[i];
    const StarMeasurement m = measureStar(frameOf(light, kFrame, Encoding::Linear16), faint.centre + QPointF(2, 1));
    QVERIFY2(m.found, qPrintable(describe(m)));
    QVERIFY2(std::hypot(m.centre.x() - faint.centre.x(), m.centre.y() - faint.centre.y()) < 0.3,
             qPrintable(describe(m)));

    // Closer, its light falls inside the faint star's aperture.
    bright.centre = faint.centre + QPointF(5, 3);
    light = renderSyntheticLight(kFrame, faint);
    const std::vector<double> near = renderSyntheticLight(kFrame, bright);
    for (std::size_t i = 0; i < light.size(); ++i)
        light[i] += near[i];
    const StarMeasurement crowded = measureStar(frameOf(light, kFrame, Encoding::Linear16), faint.centre);
    QVERIFY2(!crowded.found && crowded.reason == NoStarReason::Crowded, qPrintable(describe(crowded)));
}

// Counted in the frame's samples, a wide star's (measured binned) too.
void TestFocusMeasure::clippedStarsAreSaturated()
{
    for (Encoding encoding : {Encoding::Screen8, Encoding::Linear16}) {
        for (double fwhm : {6.0, 30.0}) {
            SyntheticStar s = star(fwhm);
            s.amplitude = 1.2; // a few pixels of the core clip at white
            const LinearFrame frame = render(s, encoding);
            StarMeasurement m = measureStar(frame, kPointer);
            QVERIFY2(m.found, qPrintable(describe(m)));
            QCOMPARE(m.saturated, int(std::count_if(frame.samples.begin(), frame.samples.end(),
                                                    [&](float value) { return value >= frame.whiteLevel; })));
            QVERIFY(m.saturated > 0);
            QCOMPARE(m.peak, unit(encoding));
            QVERIFY2(std::abs(m.fwhm / trueFwhm(s) - 1) < 0.05, qPrintable(describe(m)));

            s.amplitude = 40; // the whole core is a flat white disc
            m = measureStar(render(s, encoding), kPointer);
            QVERIFY2(!m.found && m.reason == NoStarReason::Saturated, qPrintable(describe(m)));
        }
    }
}

// The square starts small and grows only while the star's light reaches
// its sky annulus; beyond the largest, or the picture's edge, it says so.
void TestFocusMeasure::squareGrowsForLargeStarsOnly()
{
    StarMeasurement m = measureStar(render(star(3), Encoding::Screen8), kPointer);
    QVERIFY(m.found);
    QCOMPARE(m.neededSide, kSmallestStarSquare);

    m = measureStar(render(star(7, 0, 30), Encoding::Screen8), kPointer);
    QVERIFY(m.found);
    QVERIFY(m.neededSide > 2 * 37 && m.neededSide <= kLargestStarSquare);

    // The same donut in a capture too small for it asks for more.
    SyntheticStar donut = star(7, 0, 30);
    donut.centre -= kPointer - QPointF(30, 30);
    const LinearFrame cut = render(donut, Encoding::Screen8, 1, QSize(60, 60));
    m = measureStar(cut, QPointF(30, 30));
    QVERIFY(!m.found);
    QVERIFY2(m.neededSide > 60, qPrintable(describe(m) + QString(" side %1").arg(m.neededSide)));

    SyntheticStar huge = star(8, 0, 110);
    huge.centre = QPointF(400, 400);
    m = measureStar(render(huge, Encoding::Linear16, 1, QSize(800, 800)), QPointF(510, 400)); // on its ring
    QVERIFY2(!m.found && m.reason == NoStarReason::TooLarge, qPrintable(describe(m)));

    QCOMPARE(measureStar(LinearFrame{}, kPointer).reason, NoStarReason::NoPicture);
    LinearFrame tiny;
    tiny.width = tiny.height = 2;
    tiny.samples.assign(4, 1.f);
    QCOMPARE(measureStar(tiny, QPointF(1, 1)).reason, NoStarReason::NoPicture);
}

void TestFocusMeasure::screenValuesRoundTrip()
{
    QImage picture(256, 1, QImage::Format_RGB32);
    for (int code = 0; code < 256; ++code)
        picture.setPixel(code, 0, qRgb(code, code, code));
    LinearFrame frame;
    linearFromScreen(picture, frame);
    QCOMPARE(frame.width, 256);
    for (int code = 0; code < 256; ++code)
        QCOMPARE(screenValueOf(frame.samples[std::size_t(code)]), code);
    // A pixel with one channel at white is clipped.
    picture.setPixel(10, 0, qRgb(255, 10, 10));
    linearFromScreen(picture, frame);
    QCOMPARE(frame.samples[10], 1.0f);
}

QTEST_APPLESS_MAIN(TestFocusMeasure)
#include "test_focus_measure.moc"
