#pragma once

#include "PreciseTrack.h"
#include "ViewGeometry.h"
#include "platform/WindowCanvas.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QWindow>

// The Display Window: a floating window that shows, ten times a second, the
// screen round the pointer magnified, with the red box in its middle. It
// draws straight onto itself whenever the view has changed.
class Window1 : public QWindow {
    Q_OBJECT
public:
    Window1();

    // Geometry of the content area in global points.
    int Top() const { return y(); }
    int Left() const { return x(); }
    int Width() const { return width(); }
    int Height() const { return height(); }

    // The picture shown until the first tick has drawn (scaled to the window).
    void setBackdrop(const QImage &picture);

    // The refresh: capture, draw the view and the red box, then, in Auto
    // Track mode, the tracking step.
    void details();
    // One tick: tickStarted (the Auto Track chords are polled there), then
    // the refresh.
    void Timer1_Action();

    // How long the parts of the last refresh took, for the benchmark.
    struct RefreshTimes {
        qint64 captureNs = 0;      // the view's capture
        qint64 drawNs = 0;         // scaling and drawing the view and the red box
        qint64 trackNs = 0;        // the tracking step (0 in Normal mode)
        qint64 totalNs = 0;
    };
    const RefreshTimes &lastRefreshTimes() const { return lastTimes_; }
    // The next refresh captures and draws even if the screen and the view
    // are as before (the benchmark times both on a still screen).
    void forgetDrawnView();

    QTimer Timer1;

signals:
    void tickStarted();

protected:
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void exposeEvent(QExposeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void Event_Moved();
    void Event_Resized();
    QImage capture(const ViewGeometry &view);
    // Each returns where it left the pointer.
    QPoint track(int F, int G, int N, QPoint mouse, const QImage &picture);
    QPoint trackPrecisely(const QImage &picture, const struct ViewGeometry &view, QPoint mouse);

    WindowCanvas canvas_;
    QImage backdrop_;
    // The last capture, to leave it out while nothing changes under it.
    QImage capturedPicture_;
    ViewGeometry capturedView_;
    // What the window shows, to leave out drawing it again.
    QImage drawnPicture_;
    ViewGeometry drawnView_;
    RefreshTimes lastTimes_;
    PreciseTracker precise_;
    QElapsedTimer clock_;
    bool wasTracking_ = false;
};

namespace Module1 {
// Reads the main screen and its backing scale factor, once, at start-up.
void initScreen();
} // namespace Module1
