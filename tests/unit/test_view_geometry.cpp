#include "display/ViewGeometry.h"
#include "state/SharedState.h"

#include <QTest>

#include <limits>

class TestViewGeometry : public QObject {
    Q_OBJECT
private slots:
    void captureAndRedBox_data();
    void captureAndRedBox();
    void toInt_data();
    void toInt();
};

void TestViewGeometry::captureAndRedBox_data()
{
    QTest::addColumn<QSize>("window");
    QTest::addColumn<int>("magnification");
    QTest::addColumn<double>("pixelsPerPoint");
    QTest::addColumn<QPoint>("mouse");
    QTest::addColumn<QPoint>("origin");
    QTest::addColumn<QSize>("capture");
    QTest::addColumn<QRect>("redBox");

    // 510 / 20 = 25.5 and 334 / 20 = 16.7: the origin is truncated toward zero.
    QTest::newRow("default window, factor 1")
        << QSize(510, 334) << 10 << 1.0 << QPoint(500, 400)
        << QPoint(474, 383) << QSize(51, 33) << QRect(240, 152, 30, 30);
    QTest::newRow("default window, factor 2: twice the pixels")
        << QSize(510, 334) << 10 << 2.0 << QPoint(500, 400)
        << QPoint(474, 383) << QSize(102, 66) << QRect(240, 152, 30, 30);
    // 51 x 33.4 points at 1.5 pixels each: 76.5 x 50.1 pixels. The view
    // covers the same points as at 1 and 2, so the pointer stays at its middle.
    QTest::newRow("default window, factor 1.5: the same points in 1.5 times the pixels")
        << QSize(510, 334) << 10 << 1.5 << QPoint(500, 400)
        << QPoint(474, 383) << QSize(76, 50) << QRect(240, 152, 30, 30);
    QTest::newRow("factor 1.5, magnification 3")
        << QSize(510, 334) << 3 << 1.5 << QPoint(500, 400)
        << QPoint(415, 344) << QSize(255, 167) << QRect(250, 162, 9, 9);
    QTest::newRow("factor 1.5, enlarged window")
        << QSize(1920, 1080) << 10 << 1.5 << QPoint(960, 540)
        << QPoint(864, 486) << QSize(288, 162) << QRect(945, 525, 30, 30);
    QTest::newRow("factor 1.25") << QSize(510, 334) << 10 << 1.25 << QPoint(500, 400)
        << QPoint(474, 383) << QSize(63, 41) << QRect(240, 152, 30, 30);
    QTest::newRow("factor 1.75") << QSize(510, 334) << 10 << 1.75 << QPoint(500, 400)
        << QPoint(474, 383) << QSize(89, 58) << QRect(240, 152, 30, 30);
    QTest::newRow("factor 3") << QSize(510, 334) << 10 << 3.0 << QPoint(500, 400)
        << QPoint(474, 383) << QSize(153, 100) << QRect(240, 152, 30, 30);
    QTest::newRow("factor 0 (unknown) counts as 1")
        << QSize(510, 334) << 10 << 0.0 << QPoint(500, 400)
        << QPoint(474, 383) << QSize(51, 33) << QRect(240, 152, 30, 30);
    QTest::newRow("magnification 30")
        << QSize(510, 334) << 30 << 1.0 << QPoint(500, 400)
        << QPoint(491, 394) << QSize(17, 11) << QRect(210, 122, 90, 90);
    QTest::newRow("magnification 3, the arrow keys' lowest")
        << QSize(510, 334) << 3 << 1.0 << QPoint(500, 400)
        << QPoint(415, 344) << QSize(170, 111) << QRect(250, 162, 9, 9);
    QTest::newRow("enlarged window shows more at the same magnification")
        << QSize(1920, 1080) << 10 << 1.0 << QPoint(960, 540)
        << QPoint(864, 486) << QSize(192, 108) << QRect(945, 525, 30, 30);
    QTest::newRow("pointer at the top-left corner: the origin lies off screen")
        << QSize(510, 334) << 10 << 1.0 << QPoint(0, 0)
        << QPoint(-25, -16) << QSize(51, 33) << QRect(240, 152, 30, 30);
    QTest::newRow("magnification 0 draws at the default")
        << QSize(510, 334) << 0 << 1.0 << QPoint(500, 400)
        << QPoint(474, 383) << QSize(51, 33) << QRect(240, 152, 30, 30);
    QTest::newRow("a magnification beyond any window shows nothing, without overflow")
        << QSize(510, 334) << 2147483647 << 2.0 << QPoint(500, 400)
        << QPoint(499, 399) << QSize(0, 0) << QRect(-47745, -47833, 96000, 96000);
    QTest::newRow("negative magnification draws at the default")
        << QSize(510, 334) << -4 << 1.0 << QPoint(500, 400)
        << QPoint(474, 383) << QSize(51, 33) << QRect(240, 152, 30, 30);
}

void TestViewGeometry::captureAndRedBox()
{
    QFETCH(QSize, window);
    QFETCH(int, magnification);
    QFETCH(double, pixelsPerPoint);
    QFETCH(QPoint, mouse);
    QFETCH(QPoint, origin);
    QFETCH(QSize, capture);
    QFETCH(QRect, redBox);

    const ViewGeometry view =
        viewGeometry(window.width(), window.height(), magnification, mouse, pixelsPerPoint);
    QCOMPARE(view.captureOrigin, origin);
    QCOMPARE(view.captureSize, capture);
    QCOMPARE(view.target, QRect(QPoint(0, 0), window));
    QCOMPARE(view.redBox, redBox);
}

void TestViewGeometry::toInt_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("expected");
    QTest::newRow("33.4") << 33.4 << 33;
    QTest::newRow("-16.7 toward zero") << -16.7 << -16;
    QTest::newRow("-25.5 toward zero") << -25.5 << -25;
    QTest::newRow("2.0 scale factor") << 2.0 << 2;
    QTest::newRow("too large") << 1e12 << std::numeric_limits<int>::max();
    QTest::newRow("too small") << -1e12 << std::numeric_limits<int>::min();
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 0;
}

void TestViewGeometry::toInt()
{
    QFETCH(double, value);
    QFETCH(int, expected);
    QCOMPARE(ToInt(value), expected);
}

QTEST_APPLESS_MAIN(TestViewGeometry)
#include "test_view_geometry.moc"
