#include "display/AutoTrack.h"
#include "display/ViewGeometry.h"
#include "display/Window1.h"
#include "platform/Platform.h"
#include "state/SharedState.h"
#include "support/Tools.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <cmath>
#include <memory>

// The Display Window's view on a real X server, at the desktop scale the
// test runs at (QT_SCALE_FACTOR, 1 when unset): the red box shows the point
// under the pointer, and Auto Track's samples taken from the captured
// picture equal those read back from the screen.
class TestViewSamples : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void redBoxShowsThePointUnderThePointer_data();
    void redBoxShowsThePointUnderThePointer();
    void samplesFromThePictureEqualTheReadBack_data();
    void samplesFromThePictureEqualTheReadBack();
    void cleanupTestCase();

private:
    // The device pixel of the sky that a picture pixel shows, from its colour.
    QPoint decode(QRgb pixel) const;
    void refreshAt(QPoint pointer, QSize window, int N);

    std::unique_ptr<QLabel> sky_;
    std::unique_ptr<Window1> display_;
    double scale_ = 1;
};

namespace {
// A field in which every device pixel has a colour of its own, so that a
// sample tells which screen pixel it shows.
const QRect kSky(700, 300, 300, 200); // points
const QRect kDisplay(40, 40, 510, 334);

QRgb code(int x, int y)
{
    return qRgb(x & 0xff, y & 0xff, ((x >> 8) << 4) | (y >> 8));
}
} // namespace

QPoint TestViewSamples::decode(QRgb pixel) const
{
    const int x = qRed(pixel) | ((qBlue(pixel) >> 4) << 8);
    const int y = qGreen(pixel) | ((qBlue(pixel) & 0xf) << 8);
    return QPoint(x, y) + QPoint(qRound(kSky.x() * scale_), qRound(kSky.y() * scale_));
}

void TestViewSamples::initTestCase()
{
    const QString problem = installX11Platform();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    Module1::initScreen();
    const QByteArray asked = qgetenv("QT_SCALE_FACTOR");
    scale_ = asked.isEmpty() ? 1.0 : asked.toDouble();
    QCOMPARE(Module1::ScaleFactor, scale_);
    Module1::AutoTrackMode = QStringLiteral("False");

    QImage field(kSky.size() * scale_, QImage::Format_RGB32);
    for (int y = 0; y < field.height(); ++y)
        for (int x = 0; x < field.width(); ++x)
            field.setPixel(x, y, code(x, y));
    QPixmap shown = QPixmap::fromImage(field);
    shown.setDevicePixelRatio(scale_); // one field pixel per device pixel
    sky_ = std::make_unique<QLabel>();
    sky_->setWindowFlags(Qt::FramelessWindowHint);
    sky_->setPixmap(shown);
    sky_->setGeometry(kSky);
    sky_->show();
    QVERIFY(QTest::qWaitForWindowExposed(sky_.get()));
    const QPoint probe = kSky.topLeft() + QPoint(100, 50);
    QTRY_COMPARE(decode(platform().captureRect(probe.x(), probe.y(), 1, 1).pixel(0, 0)),
                 QPoint(qRound(probe.x() * scale_), qRound(probe.y() * scale_)));

    display_ = std::make_unique<Window1>();
    display_->Timer1.stop(); // the test drives the ticks
    display_->setGeometry(kDisplay);
    display_->show();
    QVERIFY(QTest::qWaitForWindowExposed(display_.get()));
    Module1::w = display_.get();
}

void TestViewSamples::refreshAt(QPoint pointer, QSize window, int N)
{
    display_->resize(window);
    QTRY_COMPARE(display_->size(), window);
    Module1::N = N;
    platform().warpPointer(pointer);
    QTRY_COMPARE(platform().pointerPosition(), pointer);
    display_->details();
    // The window is drawn over Qt's connection and read back over the
    // platform's own: the server may serve the read-back first unless the
    // drawing has had a moment.
    QTest::qWait(150);
}

void TestViewSamples::redBoxShowsThePointUnderThePointer_data()
{
    QTest::addColumn<QPoint>("pointer");
    QTest::newRow("middle of the field") << kSky.center();
    QTest::newRow("odd place") << kSky.topLeft() + QPoint(111, 73);
    QTest::newRow("another") << kSky.topLeft() + QPoint(190, 120);
}

void TestViewSamples::redBoxShowsThePointUnderThePointer()
{
    QFETCH(QPoint, pointer);
    refreshAt(pointer, kDisplay.size(), 10);

    // Read the middle cell back from the screen, where the red box shows it.
    const TrackCapture readBack = trackCapture(kDisplay.width(), kDisplay.height(), 10,
                                               display_->geometry(), Module1::ScaleFactor);
    const QImage box = platform().captureRect(readBack.rect.x(), readBack.rect.y(),
                                              readBack.rect.width(), readBack.rect.height());
    QVERIFY(!box.isNull());
    const QPoint shown = decode(box.pixel(readBack.samples[4]));
    const QPoint under(qRound(pointer.x() * scale_), qRound(pointer.y() * scale_));
    // The capture origin is truncated, so the middle cell may show the point
    // next to the pointer's own: at most a point and a half away, in pixels.
    const QPoint apart = shown - under;
    const double most = 1.5 * scale_;
    QVERIFY2(std::abs(apart.x()) <= most && std::abs(apart.y()) <= most,
             qPrintable(QStringLiteral("the middle cell shows pixel (%1, %2), the pointer is on (%3, %4)")
                            .arg(shown.x()).arg(shown.y()).arg(under.x()).arg(under.y())));
}

void TestViewSamples::samplesFromThePictureEqualTheReadBack_data()
{
    QTest::addColumn<QSize>("window");
    QTest::addColumn<int>("N");
    QTest::addColumn<QPoint>("pointer");
    QTest::addColumn<QList<int>>("onOutline"); // cells whose read-back hits the red outline
    const QPoint middle = kSky.center();
    QTest::newRow("default window, magnification 10") << kDisplay.size() << 10 << middle << QList<int>{};
    QTest::newRow("magnification 5") << kDisplay.size() << 5 << middle + QPoint(7, -5) << QList<int>{};
    QTest::newRow("magnification 17") << kDisplay.size() << 17 << middle + QPoint(-31, 12) << QList<int>{};
    QTest::newRow("magnification 30") << kDisplay.size() << 30 << middle + QPoint(3, 40) << QList<int>{};
    QTest::newRow("odd window size") << QSize(641, 401) << 10 << middle + QPoint(-60, -33) << QList<int>{};
    QTest::newRow("odd size, magnification 7") << QSize(533, 347) << 7 << middle + QPoint(20, 9)
                                               << QList<int>{};
    // Cells of 3 points: the read-back's right column and bottom row lie on
    // the red outline and read red, whatever the screen shows there.
    QTest::newRow("magnification 3") << kDisplay.size() << 3 << middle + QPoint(7, -5)
                                     << QList<int>{2, 5, 6, 7, 8};
}

void TestViewSamples::samplesFromThePictureEqualTheReadBack()
{
    QFETCH(QSize, window);
    QFETCH(int, N);
    QFETCH(QPoint, pointer);
    QFETCH(QList<int>, onOutline);
    refreshAt(pointer, window, N);

    // The picture the refresh drew: the field is still, so a second capture
    // of the same place gives the same picture.
    const ViewGeometry view = viewGeometry(window.width(), window.height(), N, pointer,
                                           Module1::ScaleFactor);
    const QImage picture = platform().captureRect(view.captureOrigin.x(), view.captureOrigin.y(),
                                                  view.captureSize.width(), view.captureSize.height());
    const Cells<int> fromPicture = cellBrightness(
        picture, viewSamples(window.width(), window.height(), N, Module1::ScaleFactor, picture.size()));

    const TrackCapture readBack = trackCapture(window.width(), window.height(), N,
                                               display_->geometry(), Module1::ScaleFactor);
    const QImage box = platform().captureRect(readBack.rect.x(), readBack.rect.y(),
                                              readBack.rect.width(), readBack.rect.height());
    Cells<int> fromScreen = cellBrightness(box, readBack.samples);
    for (int cell : onOutline) {
        QCOMPARE(box.pixel(readBack.samples[std::size_t(cell)]), qRgb(255, 0, 0));
        fromScreen[std::size_t(cell)] = fromPicture[std::size_t(cell)];
    }
    QCOMPARE(fromPicture, fromScreen);
    if (!onOutline.isEmpty())
        return;

    int xFromPicture = 0, yFromPicture = 0, xFromScreen = 0, yFromScreen = 0;
    QCOMPARE(vote(bandSums(fromPicture), pointer, xFromPicture, yFromPicture),
             vote(bandSums(fromScreen), pointer, xFromScreen, yFromScreen));
    QCOMPARE(xFromPicture, xFromScreen);
    QCOMPARE(yFromPicture, yFromScreen);
}

void TestViewSamples::cleanupTestCase()
{
    Module1::w = nullptr;
    display_.reset();
    sky_.reset();
}

QTEST_MAIN(TestViewSamples)
#include "test_view_samples.moc"
