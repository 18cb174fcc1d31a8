#include "focus/Bahtinov.h"
#include "support/SyntheticBahtinov.h"

#include <QTest>

#include <cmath>
#include <numbers>

namespace {
constexpr double kDegree = std::numbers::pi / 180;

BahtinovMeasurement measured(const SyntheticBahtinov &pattern, QSize size, quint32 seed = 1)
{
    return measureBahtinov(linearFromScreen(renderBahtinov(size, pattern, seed)));
}

QString described(const BahtinovMeasurement &m, double truth)
{
    return m.found ? QStringLiteral("error %1, true %2").arg(m.focusError).arg(truth) : m.problem;
}
} // namespace

Q_DECLARE_METATYPE(SyntheticBahtinov)

class TestBahtinov : public QObject {
    Q_OBJECT
private slots:
    void focusErrorWithinATenth_data();
    void focusErrorWithinATenth();
    void spikesAreFoundWhereDrawn();
    void halfATurnKeepsTheSide();
    void noPattern_data();
    void noPattern();
};

// Every offset from -5 to +5 pixels in steps the measurement cannot align
// with, at mask angles from 20 to 45 degrees, turned every way, with the
// star off the square's middle, 8-bit sRGB like the screen.
void TestBahtinov::focusErrorWithinATenth_data()
{
    QTest::addColumn<SyntheticBahtinov>("pattern");
    QTest::addColumn<int>("side");
    const double offsets[] = {-5, -3.3, -1.6, -0.7, 0, 0.4, 1.1, 2.5, 3.9, 5};
    const double turns[] = {0, 17, 62, 90, 133, 178, 205, 251, 300, 341};
    int row = 0;
    for (double mask : {20.0, 27.0, 35.0, 45.0}) {
        for (double offset : offsets) {
            const double turn = turns[row % std::size(turns)];
            SyntheticBahtinov pattern;
            pattern.star = QPointF(125.6 + row % 7, 130.3 - row % 5);
            pattern.maskAngle = mask * kDegree;
            pattern.angle = turn * kDegree;
            pattern.offset = offset;
            QTest::addRow("mask %.0f deg, turned %.0f deg, offset %+.1f", mask, turn, offset)
                << pattern << 256;
            ++row;
        }
    }
    // Wider and narrower spikes, fainter ones in more noise, a smaller
    // square for the wider masks.
    SyntheticBahtinov wide;
    wide.star = QPointF(127.2, 126.9);
    wide.spikeSigma = 2.5;
    wide.offset = -2.2;
    wide.angle = 1.2;
    QTest::newRow("spikes of sigma 2.5") << wide << 256;
    SyntheticBahtinov sharp = wide;
    sharp.spikeSigma = 1.0;
    sharp.offset = 1.7;
    QTest::newRow("spikes of sigma 1") << sharp << 256;
    SyntheticBahtinov faint = wide;
    faint.spikeSigma = 1.5;
    faint.spikeHeight = 0.06;
    faint.noise = 0.006;
    faint.offset = 3.4;
    QTest::newRow("faint spikes, peak SNR 10") << faint << 256;
    SyntheticBahtinov small;
    small.star = QPointF(62.7, 64.1);
    small.maskAngle = 40 * kDegree;
    small.angle = 2.2;
    small.offset = -1.3;
    QTest::newRow("mask 40 deg in a 128 px square") << small << 128;
    SyntheticBahtinov brightCore = wide;
    brightCore.coreHeight = 8;
    brightCore.coreSigma = 3;
    brightCore.offset = 0.8;
    QTest::newRow("saturated star") << brightCore << 256;
}

void TestBahtinov::focusErrorWithinATenth()
{
    QFETCH(SyntheticBahtinov, pattern);
    QFETCH(int, side);
    const BahtinovMeasurement m = measured(pattern, QSize(side, side));
    const double truth = trueFocusError(pattern, m.spikes[1].angle);
    QVERIFY2(m.found && std::abs(m.focusError - truth) <= 0.1, qPrintable(described(m, truth)));
}

void TestBahtinov::spikesAreFoundWhereDrawn()
{
    SyntheticBahtinov pattern;
    pattern.star = QPointF(120.4, 133.8);
    pattern.angle = 0.9;
    pattern.maskAngle = 30 * kDegree;
    pattern.offset = 2;
    pattern.spikeSigma = 1.8;
    const BahtinovMeasurement m = measured(pattern, QSize(256, 256));
    QVERIFY(m.found);
    QVERIFY(m.problem.isEmpty());
    // Outer turned back, middle, outer turned on, each within a twentieth
    // of a degree.
    const double drawn[] = {pattern.angle - pattern.maskAngle / 2, pattern.angle, pattern.angle + pattern.maskAngle / 2};
    for (int i = 0; i < 3; ++i) {
        const double turn = std::remainder(m.spikes[std::size_t(i)].angle - drawn[i], std::numbers::pi);
        QVERIFY2(std::abs(turn) < 0.05 * kDegree, qPrintable(QString("spike %1 off by %2 deg").arg(i).arg(turn / kDegree)));
        QVERIFY(std::abs(m.spikes[std::size_t(i)].sigma / 1.8 - 1) < 0.1);
    }
    // The outer spikes cross at the star.
    QVERIFY(std::hypot(m.crossing.x() - pattern.star.x(), m.crossing.y() - pattern.star.y()) < 0.1);
    // The middle spike passes the crossing at the focus error, along its normal.
    const BahtinovSpike &middle = m.spikes[1];
    QVERIFY(std::abs(QPointF::dotProduct(middle.through - m.crossing, middle.normal()) - m.focusError) < 1e-6);
}

// The same pattern half a turn round, with the opposite offset, is the
// same picture: the side is told by the middle spike's direction.
void TestBahtinov::halfATurnKeepsTheSide()
{
    SyntheticBahtinov pattern;
    pattern.star = QPointF(128.3, 127.6);
    pattern.angle = 40 * kDegree;
    pattern.offset = 3;
    const BahtinovMeasurement first = measured(pattern, QSize(256, 256));
    pattern.angle += std::numbers::pi;
    pattern.offset = -3;
    const BahtinovMeasurement turned = measured(pattern, QSize(256, 256));
    QVERIFY(first.found && turned.found);
    QVERIFY(std::abs(first.focusError - 3) < 0.1);
    QVERIFY(std::abs(turned.focusError - 3) < 0.1);
    // Below the crossing for a level middle spike.
    pattern.angle = 0;
    pattern.offset = 4;
    const BahtinovMeasurement level = measured(pattern, QSize(256, 256));
    QVERIFY(level.found);
    QVERIFY(level.spikes[1].through.y() > level.crossing.y());
    QVERIFY2(std::abs(level.focusError - 4) < 0.1, qPrintable(described(level, 4)));
}

void TestBahtinov::noPattern_data()
{
    QTest::addColumn<SyntheticBahtinov>("pattern");
    QTest::addColumn<int>("side");
    QTest::addColumn<QString>("problem");
    SyntheticBahtinov none;
    none.star = QPointF(128, 128);
    none.coreHeight = 0;
    none.spikeHeight = 0;
    QTest::newRow("sky alone") << none << 256 << "No star round the pointer";
    SyntheticBahtinov plain = none;
    plain.coreHeight = 0.8;
    plain.coreSigma = 4;
    QTest::newRow("a star without a mask") << plain << 256 << "A star without spikes: no Bahtinov mask pattern";
    SyntheticBahtinov cross = plain;
    cross.spikeHeight = 0.15;
    cross.maskAngle = 90 * kDegree;
    cross.middleShare = 0;
    QTest::newRow("a spider's cross") << cross << 256 << "Only two spikes: no Bahtinov mask pattern";
    SyntheticBahtinov star6 = cross;
    star6.maskAngle = 120 * kDegree;
    star6.middleShare = 1;
    QTest::newRow("six rays 60 degrees apart") << star6 << 256 << "The spikes do not cross as a Bahtinov mask's do";
    QTest::newRow("too small a square") << cross << 16 << "The square is too small for a Bahtinov pattern";
}

void TestBahtinov::noPattern()
{
    QFETCH(SyntheticBahtinov, pattern);
    QFETCH(int, side);
    QFETCH(QString, problem);
    for (quint32 seed = 1; seed <= 3; ++seed) {
        const BahtinovMeasurement m = measured(pattern, QSize(side, side), seed);
        QVERIFY2(!m.found, qPrintable(QString("error %1").arg(m.focusError)));
        QCOMPARE(m.problem, problem);
    }
    QVERIFY(!measureBahtinov(LinearFrame{}).found);
}

QTEST_APPLESS_MAIN(TestBahtinov)
#include "test_bahtinov.moc"
