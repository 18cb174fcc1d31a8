#include "display/Window1.h"
#include "platform/Platform.h"
#include "state/SharedState.h"
#include "support/Tools.h"

#include <QLabel>
#include <QProcess>
#include <QTest>

#include <cmath>
#include <memory>

#include <sys/resource.h>

// Auto Track on a real X server: a bright spot on a black window, the
// Display Window drawing and reading back its red box, the pointer warped.
class TestAutoTrackGui : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void pointerWalksOntoSpot_data();
    void pointerWalksOntoSpot();
    void readBackBeyondTheScreen();
    void cleanupTestCase();

private:
    std::unique_ptr<QLabel> sky_;
    std::unique_ptr<Window1> display_;
};

namespace {
// A round spot, brightest at its middle pixel, falling off the same way in
// every direction so that opposite bands balance when it is centred.
constexpr int kSkySide = 41;
const QPoint kSkyAt(1100, 500);
const QPoint kSpot = kSkyAt + QPoint(kSkySide / 2, kSkySide / 2);

QImage spotImage()
{
    QImage image(kSkySide, kSkySide, QImage::Format_RGB32);
    const int middle = kSkySide / 2;
    for (int y = 0; y < kSkySide; ++y)
        for (int x = 0; x < kSkySide; ++x) {
            const double d2 = (x - middle) * (x - middle) + (y - middle) * (y - middle);
            const int level = int(std::lround(255 * std::exp(-d2 / 18.0)));
            image.setPixel(x, y, qRgb(level, level, level));
        }
    return image;
}

QPoint xdotoolPointer()
{
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("getmouselocation"), QStringLiteral("--shell")});
    if (!xdotool.waitForFinished(10000))
        return {-1, -1};
    QPoint at;
    for (const QByteArray &line : xdotool.readAllStandardOutput().split('\n')) {
        if (line.startsWith("X="))
            at.setX(line.mid(2).toInt());
        else if (line.startsWith("Y="))
            at.setY(line.mid(2).toInt());
    }
    return at;
}
} // namespace

void TestAutoTrackGui::initTestCase()
{
    const QString problem = installX11Platform();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    Module1::initScreen();
    QCOMPARE(Module1::ScaleFactor, 1.0);
    Module1::N = 10;

    sky_ = std::make_unique<QLabel>();
    sky_->setWindowFlags(Qt::FramelessWindowHint);
    sky_->setPixmap(QPixmap::fromImage(spotImage()));
    sky_->setGeometry(QRect(kSkyAt, QSize(kSkySide, kSkySide)));
    sky_->show();
    QVERIFY(QTest::qWaitForWindowExposed(sky_.get()));
    QTRY_COMPARE(platform().captureRect(kSpot.x(), kSpot.y(), 1, 1).pixel(0, 0), qRgb(255, 255, 255));

    // Away from the spot, so that it neither hides it nor shows in its own view.
    display_ = std::make_unique<Window1>();
    display_->Timer1.stop(); // the test drives the ticks
    display_->setGeometry(100, 100, 510, 334);
    display_->show();
    QVERIFY(QTest::qWaitForWindowExposed(display_.get()));
    Module1::w = display_.get();
}

void TestAutoTrackGui::pointerWalksOntoSpot_data()
{
    QTest::addColumn<QPoint>("start"); // from where tracking settles
    QTest::newRow("below left") << QPoint(-4, 3);
    QTest::newRow("above right") << QPoint(3, -4);
    QTest::newRow("right only") << QPoint(4, 0);
}

void TestAutoTrackGui::pointerWalksOntoSpot()
{
    QFETCH(QPoint, start);
    // In the default window at magnification 10 the middle cell of the red
    // box shows the point one up and one left of the pointer (the capture
    // origin is truncated), so tracking settles with the pointer there.
    const QPoint settled = kSpot + QPoint(1, 1);
    Module1::AutoTrackMode = QStringLiteral("True");
    Module1::XIndex = 0;
    Module1::YIndex = 0;
    platform().warpPointer(settled + start);
    QTRY_COMPARE(QCursor::pos(), settled + start);

    QPoint at = settled + start;
    const auto distance = [&](QPoint p) {
        return std::max(std::abs(p.x() - settled.x()), std::abs(p.y() - settled.y()));
    };
    for (int tick = 0; tick < 30; ++tick) {
        display_->details();
        const QPoint now = QCursor::pos();
        QVERIFY2(std::abs(now.x() - at.x()) <= 1 && std::abs(now.y() - at.y()) <= 1,
                 qPrintable(QStringLiteral("tick %1 jumped from (%2, %3) to (%4, %5)")
                                .arg(tick).arg(at.x()).arg(at.y()).arg(now.x()).arg(now.y())));
        QVERIFY(distance(now) <= distance(at));
        at = now;
    }
    QCOMPARE(at, settled);
    QCOMPARE(xdotoolPointer(), settled);

    // In Normal mode the pointer is left where it is.
    Module1::AutoTrackMode = QStringLiteral("False");
    platform().warpPointer(settled + start);
    display_->details();
    display_->details();
    QCOMPARE(QCursor::pos(), settled + start);
}

namespace {
long pageFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}
} // namespace

// A Display Window far larger than the screen reads itself back on every
// Auto Track tick: the pictures stay right (black beyond the screen), and
// a tick's work is bounded by what is on the screen, not by the window.
void TestAutoTrackGui::readBackBeyondTheScreen()
{
    const QSize huge(4000, 3000); // 48 MB a picture
    const QPoint first = kSkyAt - QPoint(100, 100);
    const QPoint offSpot = kSpot - first;
    QImage held = platform().captureRect(first.x(), first.y(), huge.width(), huge.height());
    QCOMPARE(held.size(), huge);
    QCOMPARE(held.pixel(offSpot), qRgb(255, 255, 255));
    QCOMPARE(held.pixel(3999, 2999), qRgb(0, 0, 0));

    // While one picture is held, the next is another.
    const QPoint second = first + QPoint(50, 50);
    QImage picture = platform().captureRect(second.x(), second.y(), huge.width(), huge.height());
    QCOMPARE(held.pixel(offSpot), qRgb(255, 255, 255));
    QCOMPARE(picture.pixel(kSpot - second), qRgb(255, 255, 255));
    held = QImage();

    // What was on the screen in the last picture and is not in this one is
    // black: here all of it, the spot included.
    picture = platform().captureRect(1950, second.y(), huge.width(), huge.height());
    QCOMPARE(picture.pixel(kSpot - second), qRgb(0, 0, 0));
    QCOMPARE(picture.pixel(0, 0), qRgb(0, 0, 0));

    picture = QImage();
    const long faultsBefore = pageFaults();
    picture = platform().captureRect(second.x(), second.y(), huge.width(), huge.height());
    const long faults = pageFaults() - faultsBefore;
    QCOMPARE(picture.pixel(kSpot - second), qRgb(255, 255, 255));
    QCOMPARE(picture.pixel(3999, 2999), qRgb(0, 0, 0));
    const long wholePicturePages = long(huge.width()) * huge.height() * 4 / 4096;
    QVERIFY2(faults < wholePicturePages / 10,
             qPrintable(QStringLiteral("%1 page faults for one read-back").arg(faults)));
}

void TestAutoTrackGui::cleanupTestCase()
{
    Module1::w = nullptr;
    display_.reset();
    sky_.reset();
}

QTEST_MAIN(TestAutoTrackGui)
#include "test_auto_track_gui.moc"
