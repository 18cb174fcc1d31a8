#include "Window1.h"

#include "AutoTrack.h"
#include "ViewGeometry.h"
#include "platform/Platform.h"
#include "state/SharedState.h"

#include <QCloseEvent>
#include <QElapsedTimer>

namespace {
constexpr QSize kDesignedSize(kDisplayWindowWidth, kDisplayWindowHeight);
constexpr int kRefreshMs = 100;
} // namespace

Window1::Window1() : canvas_(this)
{
    setTitle(QStringLiteral("Display Window"));
    // Floating above every application's windows, with no close, minimise
    // or zoom button: it lives as long as the program.
    setFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
             Qt::WindowTitleHint);
    setMinimumSize(kDesignedSize);
    setMaximumSize(QSize(kLargestWindowSide, kLargestWindowSide));
    resize(kDesignedSize);
    create(); // the canvas needs the native window to draw into

    // A coarse timer, like the Control Panel's 50 ms poll: Qt puts both on
    // the same 50 ms steps, so every other poll wakes the program together
    // with a tick instead of on its own.
    Timer1.setTimerType(Qt::CoarseTimer);
    Timer1.setInterval(kRefreshMs);
    connect(&Timer1, &QTimer::timeout, this, &Window1::Timer1_Action);
    Timer1.start();
    clock_.start();
}

void Window1::setBackdrop(const QImage &picture)
{
    backdrop_ = picture.isNull() ? QImage()
                                 : picture.scaled(size() * devicePixelRatio(),
                                                  Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (!size().isEmpty()) {
        canvas_.begin();
        canvas_.drawPicture(backdrop_, QRect(QPoint(), size()));
        canvas_.end();
        forgetDrawnView();
    }
}

void Window1::Timer1_Action()
{
    emit tickStarted();
    details();
}

void Window1::details()
{
    QElapsedTimer clock;
    clock.start();
    const int F = width();
    const int G = height();
    const int N = usableMagnification(Module1::N);
    // Until the desktop has told where the pointer is, there is nothing to
    // centre on: the window keeps what it shows.
    if (!platform().capabilities().pointerKnown)
        return;
    const QPoint mouse = platform().pointerPosition();
    const ViewGeometry view = viewGeometry(F, G, N, mouse, Module1::ScaleFactor);

    const qint64 captureStart = clock.nsecsElapsed();
    const QImage picture = capture(view);
    const qint64 drawStart = clock.nsecsElapsed();

    // Drawing the same picture again would change nothing on the screen; a
    // hidden window shows nothing. Either way the scaling and the copy to
    // the X server are saved.
    const bool unchanged = !picture.isNull() && view.target == drawnView_.target &&
                           view.redBox == drawnView_.redBox && picture == drawnPicture_;
    if (isExposed() && !unchanged) {
        canvas_.begin();
        if (!picture.isNull())
            canvas_.drawPicture(picture, view.target);
        canvas_.drawOutline(view.redBox, Qt::red);
        canvas_.end();
        drawnPicture_ = picture;
        drawnView_ = view;
    }

    lastTimes_.captureNs = drawStart - captureStart;
    lastTimes_.drawNs = clock.nsecsElapsed() - drawStart;
    lastTimes_.trackNs = 0;

    QPoint pointerLeftAt = mouse;
    if (Module1::autoTracking()) {
        if (!wasTracking_)
            precise_.reset();
        pointerLeftAt = preciseTracking() ? trackPrecisely(picture, view, mouse)
                                          : track(F, G, N, mouse, picture);
    }
    wasTracking_ = Module1::autoTracking();

    // Most ticks look where the last one left the pointer: the platform may
    // fetch that picture together with the next pointer read.
    const ViewGeometry next = viewGeometry(F, G, N, pointerLeftAt, Module1::ScaleFactor);
    platform().prefetchWithPointer(next.captureOrigin.x(), next.captureOrigin.y(),
                                   next.captureSize.width(), next.captureSize.height());
    lastTimes_.totalNs = clock.nsecsElapsed();
}

// The picture round the pointer. The last one stands while the platform
// knows that nothing has been drawn under it since: a still sky costs no
// capture. Auto Track always reads the screen afresh.
QImage Window1::capture(const ViewGeometry &view)
{
    const int left = view.captureOrigin.x();
    const int top = view.captureOrigin.y();
    const int width = view.captureSize.width();
    const int height = view.captureSize.height();
    const bool still = !Module1::autoTracking() && !capturedPicture_.isNull() &&
                       view.captureOrigin == capturedView_.captureOrigin &&
                       view.captureSize == capturedView_.captureSize &&
                       !platform().screenChangedSinceCapture(left, top, width, height);
    if (!still) {
        capturedPicture_ = platform().captureRect(left, top, width, height);
        capturedView_ = view;
    }
    return capturedPicture_;
}

// Votes on the brightness of the red box's cells, as this tick's picture
// shows them, and puts the pointer where the votes lead. The picture is the
// one the view was drawn from, not the screen: what lies over the window,
// or the window being hidden, does not lead the pointer astray.
QPoint Window1::track(int F, int G, int N, QPoint mouse, const QImage &picture)
{
    QElapsedTimer clock;
    clock.start();
    // Without a picture there is nothing to vote on: leave the counters and
    // the pointer alone rather than reading black cells.
    QPoint to = mouse;
    if (!picture.isNull()) {
        const Cells<QPoint> samples = viewSamples(F, G, N, Module1::ScaleFactor, picture.size());
        const BandSums sums = bandSums(cellBrightness(picture, samples));
        to = vote(sums, mouse, Module1::XIndex, Module1::YIndex);
        platform().warpPointer(to);
    }
    lastTimes_.trackNs = clock.nsecsElapsed();
    return to;
}

// Follows the star's centroid in the picture this tick captured for the
// view: no second capture.
QPoint Window1::trackPrecisely(const QImage &picture, const ViewGeometry &view, QPoint mouse)
{
    QElapsedTimer clock;
    clock.start();
    QPoint to = mouse;
    if (!picture.isNull()) {
        const int density = Module1::ScaleFactor == 2 ? 2 : 1;
        // The picture fills the window, so the red box's middle shows the
        // picture's middle.
        const QPointF target = QPointF(view.captureOrigin) + QPointF(picture.width(), picture.height()) / (2.0 * density);
        to = precise_.step(picture, view.captureOrigin, density, target, mouse, clock_.nsecsElapsed() / 1e9);
        if (to != mouse)
            platform().warpPointer(to);
    }
    lastTimes_.trackNs = clock.nsecsElapsed();
    return to;
}

void Module1::initScreen()
{
    MainScreen = platform().mainScreen();
    ScaleFactor = usablePixelsPerPoint(platform().backingScaleFactor(MainScreen));
}

void Window1::Event_Moved()
{
    // A desktop that does not tell the place reports 0, 0: keep the stored one.
    if (!prefModule::wIsOpen || !platform().capabilities().windowPlaces)
        return;
    prefModule::wTop = Top();
    prefModule::wLeft = Left();
}

void Window1::Event_Resized()
{
    if (!prefModule::wIsOpen)
        return;
    prefModule::wWidth = Width();
    prefModule::wHeight = Height();
}

void Window1::moveEvent(QMoveEvent *event)
{
    QWindow::moveEvent(event);
    Event_Moved();
}

void Window1::resizeEvent(QResizeEvent *event)
{
    QWindow::resizeEvent(event);
    canvas_.resize(size(), backdrop_);
    forgetDrawnView();
    Event_Resized();
}

void Window1::exposeEvent(QExposeEvent *)
{
    canvas_.expose();
}

void Window1::forgetDrawnView()
{
    capturedPicture_ = QImage();
    drawnPicture_ = QImage();
    drawnView_ = ViewGeometry();
}

void Window1::closeEvent(QCloseEvent *event)
{
    event->ignore();
}
