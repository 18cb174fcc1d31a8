#include "display/ViewGeometry.h"
#include "display/Window1.h"
#include "platform/Platform.h"
#include "state/SharedState.h"
#include "support/Glintwell.h"
#include "support/StarSim.h"
#include "support/Tools.h"

#include <QPainter>
#include <QRasterWindow>
#include <QTest>

namespace {
// A colour for every screen point of the pattern, never black, and different
// from its neighbours so that a view shifted by one cell shows.
QColor patternColour(int x, int y)
{
    return QColor(40 + (x * 37) % 200, 40 + (y * 59) % 200, 40 + ((x + 3 * y) * 23) % 200);
}

// A borderless window that shows the pattern, outside any window manager's
// control so that it lands exactly where it is put.
class PatternWindow : public QRasterWindow {
public:
    explicit PatternWindow(QRect geometry)
    {
        setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint);
        setGeometry(geometry);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QImage pattern(size(), QImage::Format_RGB32);
        for (int y = 0; y < height(); ++y)
            for (int x = 0; x < width(); ++x)
                pattern.setPixelColor(x, y, patternColour(x, y));
        QPainter(this).drawImage(0, 0, pattern);
    }
};

// A borderless window of one colour, which it can change.
class PlainWindow : public QRasterWindow {
public:
    PlainWindow(QRect geometry, QColor colour) : colour_(colour)
    {
        setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint);
        setGeometry(geometry);
    }
    void setColour(QColor colour)
    {
        colour_ = colour;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(QRect(QPoint(), size()), colour_); }

private:
    QColor colour_;
};

const QColor kRed(255, 0, 0);

// The window's content as it is on the screen once the last drawing, sent
// over Qt's connection, has reached it (captures go over another).
QImage onScreen(const Window1 &window)
{
    QTest::qWait(150);
    return platform().captureRect(window.Left(), window.Top(), window.Width(), window.Height());
}

// The middle of cell (column, row) of a view of columns x rows cells.
QPoint cellMiddle(const Window1 &window, int column, int row, QSize cells)
{
    return QPoint(int((column + 0.5) * window.Width() / cells.width()),
                  int((row + 0.5) * window.Height() / cells.height()));
}
} // namespace

class TestDisplayWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void windowProperties();
    void viewShowsTheScreenCellByCell();
    void offScreenPartIsBlack();
    void platformKnowsWhereTheScreenChanged();
    void viewFollowsADriftingStarUnderAStillPointer();
    void cannotBeMadeSmallerThanDesigned();
    void recordsPlaceOnlyOnceOpen();

private:
    void showAt(QRect geometry);
    std::unique_ptr<Window1> window_;
};

void TestDisplayWindow::initTestCase()
{
    const QString problem = installX11Platform();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    Module1::ScaleFactor = 1;
}

void TestDisplayWindow::init()
{
    Module1::N = 10;
    prefModule::wIsOpen = false;
    window_ = std::make_unique<Window1>();
    window_->Timer1.stop(); // the test drives the refresh itself
    Module1::w = window_.get();
}

void TestDisplayWindow::cleanup()
{
    Module1::w = nullptr;
    window_.reset();
}

void TestDisplayWindow::showAt(QRect geometry)
{
    window_->setGeometry(geometry);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    QTRY_COMPARE(window_->geometry(), geometry);
}

void TestDisplayWindow::windowProperties()
{
    showAt(QRect(180, 50, 510, 334));
    const QString id = QString::number(window_->winId());
    QCOMPARE(runTool("xprop", {"-id", id, "WM_NAME"}).trimmed(), "WM_NAME(STRING) = \"Display Window\"");
    QTRY_VERIFY(runTool("xprop", {"-id", id, "_NET_WM_STATE"}).contains("_NET_WM_STATE_ABOVE"));
    QVERIFY(runTool("xprop", {"-id", id, "WM_NORMAL_HINTS"}).contains("minimum size: 510 by 334"));
}

void TestDisplayWindow::viewShowsTheScreenCellByCell()
{
    PatternWindow pattern(QRect(800, 500, 200, 150));
    pattern.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pattern));
    showAt(QRect(180, 50, 510, 334));

    const QPoint pointer(900, 575);
    QCursor::setPos(pointer);
    QTRY_COMPARE(QCursor::pos(), pointer);
    window_->details();

    // 51 x 33 cells from (874, 558): 900 - 25.5 and 575 - 16.7 truncated.
    const QSize cells(51, 33);
    const QPoint origin(874, 558);
    const QImage view = onScreen(*window_);
    for (int row = 0; row < cells.height(); ++row) {
        for (int column = 0; column < cells.width(); ++column) {
            const QPoint screenPoint = origin + QPoint(column, row) - pattern.position();
            const QColor expected = patternColour(screenPoint.x(), screenPoint.y());
            const QColor shown = view.pixelColor(cellMiddle(*window_, column, row, cells));
            QVERIFY2(shown == expected, qPrintable(QString("cell %1,%2 shows %3, expected %4")
                                                       .arg(column).arg(row)
                                                       .arg(shown.name(), expected.name())));
        }
    }
    // The red box: the square from (240, 152) with side 30, over the picture.
    for (const QPoint edge : {QPoint(240, 160), QPoint(269, 170), QPoint(250, 152), QPoint(255, 181)})
        QCOMPARE(view.pixelColor(edge), kRed);
    for (const QPoint inside : {QPoint(241, 160), QPoint(268, 170), QPoint(239, 160), QPoint(250, 182)})
        QVERIFY(view.pixelColor(inside) != kRed);
}

void TestDisplayWindow::offScreenPartIsBlack()
{
    PatternWindow pattern(QRect(0, 0, 160, 40));
    pattern.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pattern));
    showAt(QRect(180, 50, 510, 334));

    QCursor::setPos(0, 0);
    QTRY_COMPARE(QCursor::pos(), QPoint(0, 0));
    window_->details();

    // The capture starts at (-25, -16): 25 columns and 16 rows lie off screen.
    const QSize cells(51, 33);
    const QImage view = onScreen(*window_);
    for (const QPoint cell : {QPoint(0, 0), QPoint(24, 20), QPoint(40, 15), QPoint(10, 30)})
        QCOMPARE(view.pixelColor(cellMiddle(*window_, cell.x(), cell.y(), cells)), QColor(Qt::black));
    for (const QPoint cell : {QPoint(25, 16), QPoint(50, 32), QPoint(30, 20)})
        QCOMPARE(view.pixelColor(cellMiddle(*window_, cell.x(), cell.y(), cells)),
                 patternColour(cell.x() - 25, cell.y() - 16));
}

void TestDisplayWindow::platformKnowsWhereTheScreenChanged()
{
    PlainWindow sky(QRect(800, 500, 200, 150), Qt::darkGray);
    PlainWindow elsewhere(QRect(100, 600, 100, 100), Qt::darkGray);
    for (PlainWindow *window : {&sky, &elsewhere}) {
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }
    QTest::qWait(150);
    Platform &screen = platform();
    const QRect view(850, 520, 40, 30);
    const auto changed = [&] {
        return screen.screenChangedSinceCapture(view.x(), view.y(), view.width(), view.height());
    };
    const auto shows = [&](QRect area, QColor colour) {
        return screen.captureRect(area.x(), area.y(), area.width(), area.height()).pixelColor(0, 0) == colour;
    };
    QVERIFY(changed()); // never captured
    QVERIFY(shows(view, Qt::darkGray));
    QVERIFY(!changed());

    // Drawing elsewhere is no change here.
    elsewhere.setColour(Qt::blue);
    QTRY_VERIFY(shows(QRect(150, 650, 1, 1), Qt::blue));
    QVERIFY(!changed());

    // Drawing under the view is, also once a smaller rectangle inside it
    // has been captured since.
    sky.setColour(Qt::white);
    QTRY_VERIFY(changed());
    QVERIFY(shows(QRect(860, 530, 5, 5), Qt::white));
    QVERIFY(changed());
    QVERIFY(shows(view, Qt::white));
    QVERIFY(!changed());

    // The picture fetched along with the pointer is the screen as it is.
    screen.prefetchWithPointer(view.x(), view.y(), view.width(), view.height());
    sky.setColour(Qt::cyan);
    QTRY_VERIFY(changed());
    screen.pointerPosition();
    QVERIFY(shows(view, Qt::cyan));
    QVERIFY(!changed());

    // A window moved over the view.
    elsewhere.setPosition(860, 530);
    QTRY_VERIFY(changed());
}

// starsim's star drifts one point a tick while the pointer rests: every
// tick shows it where it is, though nothing moved the view.
void TestDisplayWindow::viewFollowsADriftingStarUnderAStillPointer()
{
    StarSim starsim;
    QVERIFY(starsim.start({"--geometry", "400x300+800+500", "--star", "100,150", "--drift-x", "10"}));
    QVERIFY(!waitForWindow(QStringLiteral("starsim")).isEmpty());
    showAt(QRect(180, 50, 510, 334));
    const QPoint still = (starsim.star() + QPointF(20, 0)).toPoint();
    QCursor::setPos(still);
    QTRY_COMPARE(QCursor::pos(), still);
    window_->Timer1.start();

    const ViewGeometry view = viewGeometry(510, 334, 10, still, 1); // 10 pixels a point
    for (int look = 0; look < 4; ++look) {
        QTest::qWait(400);
        const double starX = starsim.star().x();
        const QImage shown = onScreen(*window_);
        QPoint brightest;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                if (qGreen(shown.pixel(x, y)) > qGreen(shown.pixel(brightest)))
                    brightest = QPoint(x, y);
        const double shownX = view.captureOrigin.x() + (brightest.x() + 0.5) / 10.0;
        // Allow for the age of the tick, of the report and of the look.
        QVERIFY2(std::abs(shownX - starX) <= 3.5,
                 qPrintable(QString("the view shows the star at x %1, starsim at %2").arg(shownX).arg(starX)));
    }
}

void TestDisplayWindow::cannotBeMadeSmallerThanDesigned()
{
    showAt(QRect(180, 50, 600, 400));
    runTool("xdotool", {"windowsize", QString::number(window_->winId()), "300", "200"});
    QTest::qWait(300);
    QTRY_VERIFY(window_->width() >= 510);
    QVERIFY(window_->height() >= 334);
}

void TestDisplayWindow::recordsPlaceOnlyOnceOpen()
{
    prefModule::wTop = 50;
    prefModule::wLeft = 180;
    prefModule::wWidth = 510;
    prefModule::wHeight = 334;
    showAt(QRect(200, 70, 520, 340)); // placing, as the Control Panel does
    QCOMPARE(prefModule::wTop, 50);
    QCOMPARE(prefModule::wLeft, 180);
    QCOMPARE(prefModule::wWidth, 510);
    QCOMPARE(prefModule::wHeight, 334);

    prefModule::wIsOpen = true;
    const QString id = QString::number(window_->winId());
    runTool("xdotool", {"windowsize", id, "700", "450"});
    QTRY_COMPARE(prefModule::wWidth, 700);
    QTRY_COMPARE(prefModule::wHeight, 450);
    const QPoint before = window_->position();
    runTool("xdotool", {"windowmove", id, "400", "300"});
    QTRY_VERIFY(window_->position() != before);
    QTRY_COMPARE(prefModule::wLeft, window_->Left());
    QTRY_COMPARE(prefModule::wTop, window_->Top());
}

QTEST_MAIN(TestDisplayWindow)
#include "test_display_window.moc"
