/*
 * Drives Window1's refresh step, details(), against the fake platform and checks what it captures
 * and draws. init sets up a 1000 by 800 green screen, puts the pointer at 500, 400, sets
 * magnification 10 and scale factor 1, and shows a 510 by 334 window. Its timer is stopped, so a
 * capture happens only when a test calls details(). Each capture rectangle is recorded in
 * captureRequests, and the drawn view is read back with drawn().
 */
#include "display/Window1.h"
#include "state/SharedState.h"
#include "support/FakePlatform.h"

#include <QScreen>
#include <QTest>

namespace {
const QColor kRed(255, 0, 0);

// The window's content as drawn, read back through the offscreen platform.
QImage drawn(Window1 &window)
{
    // Converting to RGB32 makes pixelColor return opaque colours that compare equal to the QColor
    // constants.
    return window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}
} // namespace

class TestRefresh : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void failedCaptureKeepsViewAndDrawsBox();
    void magnificationBelowOneDrawsAtDefault_data();
    void magnificationBelowOneDrawsAtDefault();
    void scaleFactorTwoCapturesTwiceThePixels();
    void stillScreenIsCapturedOnlyWhenTheViewMoves();
    void autoTrackCapturesEveryTick();

private:
    FakePlatform *fake_ = nullptr;
    std::unique_ptr<Window1> window_;
};

void TestRefresh::init()
{
    resetSharedState();
    fake_ = &installFakePlatform();
    fake_->screen = QImage(1000, 800, QImage::Format_RGB32);
    fake_->screen.fill(QColor(0, 200, 0));
    fake_->pointer = QPoint(500, 400);
    Module1::N = 10;
    Module1::ScaleFactor = 1;
    window_ = std::make_unique<Window1>();
    // With the timer stopped, each test counts captures from its own details() calls alone.
    window_->Timer1.stop();
    window_->setGeometry(180, 50, 510, 334);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
}

void TestRefresh::cleanup()
{
    window_.reset();
}

void TestRefresh::failedCaptureKeepsViewAndDrawsBox()
{
    window_->details();
    QCOMPARE(drawn(*window_).pixelColor(100, 100), QColor(0, 200, 0));

    // The view stays as it was; the red box is drawn again on top of it.
    fake_->captureFails = true;
    fake_->screen.fill(QColor(0, 0, 200));
    Module1::N = 20;
    window_->details();
    const QImage view = drawn(*window_);
    QCOMPARE(view.pixelColor(100, 100), QColor(0, 200, 0));
    QCOMPARE(view.pixelColor(225, 137), kRed); // the box of side 60 from (225, 137)
    QCOMPARE(view.pixelColor(284, 150), kRed);
    // The failed capture still counts as a request, which gives two.
    QCOMPARE(fake_->captureRequests.size(), 2);
}

void TestRefresh::magnificationBelowOneDrawsAtDefault_data()
{
    QTest::addColumn<int>("magnification");
    QTest::newRow("0, a file without a magnification") << 0;
    QTest::newRow("negative") << -7;
}

void TestRefresh::magnificationBelowOneDrawsAtDefault()
{
    QFETCH(int, magnification);
    Module1::N = magnification;
    window_->details();
    // A magnification of 0 or below captures the same 51 by 33 rectangle as magnification 10,
    // which is the 510 by 334 window divided by 10.
    QCOMPARE(fake_->captureRequests.value(0), QRect(474, 383, 51, 33));
    QCOMPARE(drawn(*window_).pixelColor(240, 160), kRed);
}

void TestRefresh::scaleFactorTwoCapturesTwiceThePixels()
{
    Module1::ScaleFactor = 2;
    window_->details();
    // A scale factor of 2 keeps the origin but doubles the size, from 51 by 33 to 102 by 66.
    QCOMPARE(fake_->captureRequests.value(0), QRect(474, 383, 102, 66));
}

void TestRefresh::stillScreenIsCapturedOnlyWhenTheViewMoves()
{
    fake_->screenStill = true;
    window_->details();
    window_->details();
    // While the screen is still and the view has not moved, the second tick reuses the first
    // capture.
    QCOMPARE(fake_->captureRequests.size(), 1);
    QCOMPARE(drawn(*window_).pixelColor(100, 100), QColor(0, 200, 0));

    // A pointer moved, a new magnification: another rectangle.
    fake_->pointer = QPoint(520, 400);
    window_->details();
    Module1::N = 20;
    window_->details();
    window_->details();
    // Magnification 20 halves the rectangle to 25 by 16. The repeated tick at 20 adds no request.
    QCOMPARE(fake_->captureRequests,
             (QList<QRect>{{474, 383, 51, 33}, {494, 383, 51, 33}, {507, 391, 25, 16}}));

    // Drawing on the screen: the platform says so, and the view shows it.
    fake_->screen.fill(QColor(0, 0, 200));
    fake_->screenStill = false;
    window_->details();
    QCOMPARE(fake_->captureRequests.size(), 4);
    QCOMPARE(drawn(*window_).pixelColor(100, 100), QColor(0, 0, 200));

    // A failed capture is tried again on the next tick.
    fake_->captureFails = true;
    fake_->pointer = QPoint(530, 400);
    window_->details();
    fake_->captureFails = false;
    fake_->screenStill = true;
    window_->details();
    // The failed capture at the new pointer is the fifth request. The next tick captures again
    // even though the screen is still, which gives six.
    QCOMPARE(fake_->captureRequests.size(), 6);
}

void TestRefresh::autoTrackCapturesEveryTick()
{
    fake_->screenStill = true;
    Module1::AutoTrackMode = QStringLiteral("True");
    for (int tick = 0; tick < 3; ++tick)
        window_->details();
    // Auto-track captures on every tick even while the screen is still, and here it leaves the
    // pointer where it was.
    QCOMPARE(fake_->pointer, QPoint(500, 400)); // the same view every tick
    QCOMPARE(fake_->captureRequests.size(), 3);
}

QTEST_MAIN(TestRefresh)
#include "test_refresh.moc"
