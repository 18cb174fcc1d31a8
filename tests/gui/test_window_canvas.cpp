#include "platform/Platform.h"
#include "platform/WindowCanvas.h"
#include "support/Tools.h"

#include <QPainter>
#include <QTest>
#include <QWindow>

// The canvas scales pictures itself for speed; on screen the result must be
// what QPainter's nearest-neighbour scaling gives, pixel for pixel.
class TestWindowCanvas : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void scalesLikeQPainter_data();
    void scalesLikeQPainter();
};

void TestWindowCanvas::initTestCase()
{
    const QString problem = installX11Platform();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

void TestWindowCanvas::scalesLikeQPainter_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QRect>("target"); // in the window
    QTest::addColumn<QSize>("window");

    QTest::newRow("51x33 over the default window")
        << QSize(51, 33) << QRect(0, 0, 510, 334) << QSize(510, 334);
    QTest::newRow("odd window, cells of uneven size")
        << QSize(51, 33) << QRect(0, 0, 511, 335) << QSize(511, 335);
    QTest::newRow("magnification 3") << QSize(170, 111) << QRect(0, 0, 510, 334) << QSize(510, 334);
    QTest::newRow("magnification 30") << QSize(17, 11) << QRect(0, 0, 515, 340) << QSize(515, 340);
    QTest::newRow("two pixels a point") << QSize(102, 66) << QRect(0, 0, 510, 334) << QSize(510, 334);
    QTest::newRow("shrunk") << QSize(640, 400) << QRect(0, 0, 510, 334) << QSize(510, 334);
    QTest::newRow("partly outside the window")
        << QSize(51, 33) << QRect(-7, 5, 520, 340) << QSize(510, 334);
}

void TestWindowCanvas::scalesLikeQPainter()
{
    QFETCH(QSize, picture);
    QFETCH(QRect, target);
    QFETCH(QSize, window);

    // Every source pixel in a colour of its own.
    QImage source(picture, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            source.setPixel(x, y, qRgb(x % 256, y % 256, (x * 7 + y * 13) % 256));

    QImage expected(window, QImage::Format_RGB32);
    expected.fill(Qt::black);
    {
        QPainter painter(&expected);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(QRectF(target), source, QRectF(source.rect()));
    }

    QWindow surface;
    surface.setFlags(Qt::FramelessWindowHint);
    surface.setGeometry(QRect(QPoint(200, 150), window));
    WindowCanvas canvas(&surface);
    surface.show();
    QVERIFY(QTest::qWaitForWindowExposed(&surface));
    QImage blank(window, QImage::Format_RGB32);
    blank.fill(Qt::black);
    canvas.begin();
    canvas.drawPicture(blank, QRect(QPoint(), window));
    canvas.drawPicture(source, target);
    canvas.end();
    QTRY_COMPARE(platform().captureRect(200, 150, window.width(), window.height()), expected);
}

QTEST_MAIN(TestWindowCanvas)
#include "test_window_canvas.moc"
