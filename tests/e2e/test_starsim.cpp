/*
 * Checks the starsim helper against the real screen under X11. The position it reports in "star x
 * y" lines on standard output must be where its light shows, it must drift in steady sub-point
 * steps, its Bahtinov pattern must measure as its options ask, and bad options must end it with
 * status 2. A Starsim object runs the program for one test, kills it when destroyed and parses its
 * output as it arrives. greyAt and brightestNear read pixels back through platform().captureRect
 * and treat the red channel as the grey level. initTestCase installs the X11 platform first,
 * because every screen read depends on it.
 */
#include "focus/Bahtinov.h"
#include "platform/Platform.h"
#include "support/Tools.h"

#include <QProcess>
#include <QTest>

#include <QElapsedTimer>

#include <cmath>
#include <memory>
#include <optional>

// starsim as the end-to-end tests use it: the star is on the screen where
// its "star <x> <y>" lines say it is.
class TestStarsim : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void reportsWhereStarShows_data();
    void reportsWhereStarShows();
    void driftsSteadily();
    void drawsBahtinovPattern();
    void refusesBadOptions_data();
    void refusesBadOptions();
};

namespace {
// The macro is a string literal and joins with "/starsim" at compile time.
const QString kStarsim = QStringLiteral(GLINTWELL_BINARY_DIR "/starsim");

class Starsim {
public:
    explicit Starsim(const QStringList &arguments)
    {
        // Started without waiting; star() and waitForStar poll its output afterwards.
        process_.start(kStarsim, arguments);
    }
    ~Starsim()
    {
        // Kill, then wait up to 5 s, so no starsim window outlives its test into the next one.
        process_.kill();
        process_.waitForFinished(5000);
    }

    // The position of the latest complete line, or none yet.
    std::optional<QPointF> star()
    {
        // Output arrives in chunks of any size. Bytes after the last newline stay in buffer_ for
        // the next call.
        buffer_ += process_.readAllStandardOutput();
        const int end = buffer_.lastIndexOf('\n');
        if (end < 0)
            return latest_;
        const QList<QByteArray> lines = buffer_.left(end).split('\n');
        buffer_.remove(0, end + 1);
        // Only the last complete line counts, and latest_ is kept when that line is not a star
        // line. Buffer "star 1 2\nstar 3 4\nsta" yields (3, 4) and keeps "sta".
        const QList<QByteArray> fields = lines.last().split(' ');
        if (fields.size() == 3 && fields[0] == "star")
            latest_ = QPointF(fields[1].toDouble(), fields[2].toDouble());
        return latest_;
    }

    std::optional<QPointF> waitForStar()
    {
        QElapsedTimer waited;
        waited.start();
        // Polls every 20 ms for up to 20 s, then returns none if no star line has come.
        while (!star() && waited.elapsed() < 20000)
            QTest::qWait(20);
        return latest_;
    }

private:
    QProcess process_;
    QByteArray buffer_;
    std::optional<QPointF> latest_;
};

int greyAt(QPoint global)
{
    // A 1×1 capture at screen coordinates; only the red channel is read.
    return qRed(platform().captureRect(global.x(), global.y(), 1, 1).pixel(0, 0));
}

// The brightest pixel within radius points of around, on the screen.
QPoint brightestNear(QPoint around, int radius)
{
    // A (2·radius + 1)-square patch centred on around.
    const QImage patch = platform().captureRect(around.x() - radius, around.y() - radius,
                                                2 * radius + 1, 2 * radius + 1);
    QPoint best;
    int level = -1;
    for (int y = 0; y < patch.height(); ++y)
        for (int x = 0; x < patch.width(); ++x)
            if (qRed(patch.pixel(x, y)) > level) {
                level = qRed(patch.pixel(x, y));
                best = QPoint(x, y);
            }
    // Back to screen coordinates: with around (100, 50) and radius 6 the patch starts at (94, 44),
    // so best (6, 6) is (100, 50).
    return around - QPoint(radius, radius) + best;
}
} // namespace

void TestStarsim::initTestCase()
{
    // An empty string means the platform is in place; otherwise it holds the reason it is not.
    const QString problem = installX11Platform();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

void TestStarsim::reportsWhereStarShows_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QPointF>("reported");
    QTest::addColumn<QList<QPoint>>("brightest"); // equal and brighter than their neighbours

    // Window origin (300, 200) plus star (50, 40) gives (350, 240), both reported and brightest.
    QTest::newRow("given start, whole point")
        << QStringList{"--geometry", "200x150+300+200", "--star", "50,40", "--sigma", "2"}
        << QPointF(350, 240) << QList<QPoint>{{350, 240}};
    // x = 350.5 lies on the border between pixels 350 and 351, so they get equal light and both
    // are listed.
    QTest::newRow("half a point across shares the light")
        << QStringList{"--geometry", "200x150+300+200", "--star", "50.5,40"}
        << QPointF(350.5, 240) << QList<QPoint>{{350, 240}, {351, 240}};
    // Centre of a 200×150 window at +300+200: (300 + 100, 200 + 75) = (400, 275).
    QTest::newRow("default start: the window's centre")
        << QStringList{"--geometry", "200x150+300+200"} << QPointF(400, 275)
        << QList<QPoint>{{400, 275}};
}

void TestStarsim::reportsWhereStarShows()
{
    QFETCH(QStringList, arguments);
    QFETCH(QPointF, reported);
    QFETCH(QList<QPoint>, brightest);

    Starsim starsim(arguments);
    // An exact comparison: the report must carry the given position, with no rounding.
    QCOMPARE(starsim.waitForStar(), std::optional<QPointF>(reported));
    const QPoint first = brightest.first();
    // Waits up to 10 s for the first frame to reach the screen.
    QTRY_VERIFY_WITH_TIMEOUT(greyAt(first) > 0, 10000);
    // Each pixel shows the mean light over its square: a little under the peak.
    if (brightest.size() == 1)
        QVERIFY(greyAt(first) >= 250);
    for (const QPoint &point : brightest) {
        // Every listed pixel equals the first one and is strictly brighter than each neighbour
        // that is not listed.
        QCOMPARE(greyAt(point), greyAt(first));
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const QPoint neighbour = point + QPoint(dx, dy);
                if (!brightest.contains(neighbour))
                    QVERIFY(greyAt(neighbour) < greyAt(point));
            }
    }
    // Falls off alike up and down.
    QCOMPARE(greyAt(first + QPoint(0, 2)), greyAt(first - QPoint(0, 2)));
    // One point inside the window's top-left corner, far from the star.
    QCOMPARE(greyAt(QPoint(301, 201)), 0); // the sky is black
}

void TestStarsim::driftsSteadily()
{
    // 4 points a second right and 2 up: 0.2 and 0.1 points a frame.
    Starsim starsim({"--geometry", "300x200+200+200", "--star", "100,120", "--drift-x", "4",
                     "--drift-y", "-2"});
    // waitForStar has set latest_ if this passes, so the later *star() reads have a value.
    const std::optional<QPointF> started = starsim.waitForStar();
    QVERIFY(started);
    const QPointF start = *started;
    QPointF last = start;
    int subPointSteps = 0;
    QElapsedTimer waited;
    waited.start();
    // At 4 points a second this ends after about a second; 30 s bounds a stalled program.
    while (last.x() < start.x() + 4 && waited.elapsed() < 30000) {
        QTest::qWait(20);
        const QPointF now = *starsim.star();
        if (now == last)
            continue;
        // Along the one direction of the drift, in steps of a fraction of a
        // point (unless the machine stalled).
        QVERIFY(now.x() > last.x() && now.y() < last.y());
        // Every report lies on the drift line through the start: after 1 point right, y has fallen
        // by 0.5, and 1 + 2·(-0.5) = 0.
        QVERIFY(std::abs((now.x() - start.x()) + 2 * (now.y() - start.y())) < 0.01);
        // At 0.2 points a frame most steps are fractions; a step of half a point or more only
        // means frames were skipped.
        if (now.x() - last.x() < 0.5)
            ++subPointSteps;
        last = now;
    }
    QVERIFY(last.x() >= start.x() + 4);
    QVERIFY(subPointSteps > 0);

    // The light is where the reports say, give or take the frames drawn
    // while the screen was read.
    const QPointF before = *starsim.star();
    // toPoint rounds the report; the search covers 6 points round it.
    const QPoint onScreen = brightestNear(before.toPoint(), 6);
    QTest::qWait(100);
    const QPointF after = *starsim.star();
    // The drift is right and up, so the brightest pixel lies between the two reports with a point
    // of slack: x from before.x - 1 to after.x + 1, y from after.y - 1 to before.y + 1.
    QVERIFY2(onScreen.x() >= before.x() - 1 && onScreen.x() <= after.x() + 1 &&
                 onScreen.y() <= before.y() + 1 && onScreen.y() >= after.y() - 1,
             qPrintable(QStringLiteral("reported (%1, %2) to (%3, %4), brightest (%5, %6)")
                            .arg(before.x()).arg(before.y()).arg(after.x()).arg(after.y())
                            .arg(onScreen.x()).arg(onScreen.y())));
}

// The mask pattern shows round the reported star, with its middle spike
// the given offset beside the outer spikes' crossing.
void TestStarsim::drawsBahtinovPattern()
{
    Starsim starsim({"--geometry", "400x300+300+200", "--bahtinov", "-3", "--spike-angle", "30",
                     "--mask-angle", "25", "--sigma", "1.5", "--noise", "0.3"});
    const std::optional<QPointF> star = starsim.waitForStar();
    QVERIFY(star);
    // A 256×256 capture whose middle is the star's rounded position.
    const QPoint corner = star->toPoint() - QPoint(128, 128);
    // Waits up to 10 s for the drawn star before measuring.
    QTRY_VERIFY_WITH_TIMEOUT(greyAt(star->toPoint()) > 200, 10000);
    const BahtinovMeasurement m =
        measureBahtinov(linearFromScreen(platform().captureRect(corner.x(), corner.y(), 256, 256)));
    QVERIFY2(m.found, qPrintable(m.problem));
    // The measured spikes[1] angle must match --spike-angle 30 within 0.2°.
    QVERIFY(std::abs(m.spikes[1].angle - qDegreesToRadians(30.0)) < qDegreesToRadians(0.2));
    // The focus error must come out as the --bahtinov value -3: |focusError + 3| < 0.1.
    QVERIFY2(std::abs(m.focusError + 3) < 0.1, qPrintable(QString::number(m.focusError)));
    // crossing is in capture coordinates; adding corner puts it on the screen, within 0.2 points
    // of the report.
    QVERIFY(std::hypot(m.crossing.x() + corner.x() - star->x(), m.crossing.y() + corner.y() - star->y()) < 0.2);
}

void TestStarsim::refusesBadOptions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    // Each row gives the arguments and the start of the message expected on standard error.
    QTest::newRow("geometry") << QStringList{"--geometry", "400x"} << "--geometry wants";
    QTest::newRow("zero size") << QStringList{"--geometry", "0x300+1+1"} << "--geometry wants";
    QTest::newRow("sigma") << QStringList{"--sigma", "0"} << "--sigma wants";
    QTest::newRow("peak") << QStringList{"--peak", "256"} << "--peak wants";
    QTest::newRow("drift") << QStringList{"--drift-x", "fast"} << "--drift-x wants";
    QTest::newRow("noise") << QStringList{"--noise", "-1"} << "--noise wants";
    QTest::newRow("star") << QStringList{"--star", "1;2"} << "--star wants";
    QTest::newRow("mask angle") << QStringList{"--bahtinov", "1", "--mask-angle", "120"} << "--mask-angle wants";
    QTest::newRow("bahtinov") << QStringList{"--bahtinov", "near"} << "--bahtinov wants";
    QTest::newRow("unknown") << QStringList{"--sparkle"} << "Unknown option";
}

void TestStarsim::refusesBadOptions()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    QProcess process;
    process.start(kStarsim, arguments);
    // Each bad option must end the program within 20 s with status 2.
    QVERIFY(process.waitForFinished(20000));
    QCOMPARE(process.exitCode(), 2);
    QVERIFY2(process.readAllStandardError().contains(message.toUtf8()), qPrintable(message));
    // No star line may be printed before the program refuses its options.
    QVERIFY(process.readAllStandardOutput().isEmpty());
}

QTEST_MAIN(TestStarsim)
#include "test_starsim.moc"
