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

    Timer1.setTimerType(Qt::PreciseTimer);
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
    const QPoint mouse = platform().pointerPosition();
    const ViewGeometry view = viewGeometry(F, G, N, mouse, Module1::ScaleFactor);

    const qint64 captureStart = clock.nsecsElapsed();
    const QImage picture = platform().captureRect(view.captureOrigin.x(), view.captureOrigin.y(),
                                                  view.captureSize.width(),
                                                  view.captureSize.height());
    const qint64 drawStart = clock.nsecsElapsed();

    canvas_.begin();
    if (!picture.isNull())
        canvas_.drawPicture(picture, view.target);
    canvas_.drawOutline(view.redBox, Qt::red);
    canvas_.end();

    lastTimes_.captureNs = drawStart - captureStart;
    lastTimes_.drawNs = clock.nsecsElapsed() - drawStart;
    lastTimes_.trackCaptureNs = 0;
    lastTimes_.trackNs = 0;

    if (Module1::autoTracking()) {
        if (!wasTracking_)
            precise_.reset();
        if (preciseTracking())
            trackPrecisely(picture, view, mouse);
        else
            track(F, G, N, mouse);
    }
    wasTracking_ = Module1::autoTracking();
    lastTimes_.totalNs = clock.nsecsElapsed();
}

// Reads the red box back from the screen, as this tick drew it, votes on
// the brightness of its cells and puts the pointer where the votes lead.
void Window1::track(int F, int G, int N, QPoint mouse)
{
    QElapsedTimer clock;
    clock.start();
    // This window is Module1::w, the one Display Window.
    const TrackCapture capture = trackCapture(F, G, N, geometry(), Module1::ScaleFactor);
    const QImage picture = platform().captureRect(capture.rect.x(), capture.rect.y(),
                                                  capture.rect.width(), capture.rect.height());
    lastTimes_.trackCaptureNs = clock.nsecsElapsed();
    // Without a picture there is nothing to vote on: leave the counters and
    // the pointer alone rather than reading black cells.
    if (!picture.isNull()) {
        const BandSums sums = bandSums(cellBrightness(picture, capture.samples));
        platform().warpPointer(vote(sums, mouse, Module1::XIndex, Module1::YIndex));
    }
    lastTimes_.trackNs = clock.nsecsElapsed();
}

// Follows the star's centroid in the picture this tick captured for the
// view: no second capture.
void Window1::trackPrecisely(const QImage &picture, const ViewGeometry &view, QPoint mouse)
{
    QElapsedTimer clock;
    clock.start();
    if (!picture.isNull()) {
        const int density = Module1::ScaleFactor == 2 ? 2 : 1;
        // The picture fills the window, so the red box's middle shows the
        // picture's middle.
        const QPointF target = QPointF(view.captureOrigin) + QPointF(picture.width(), picture.height()) / (2.0 * density);
        const QPoint to = precise_.step(picture, view.captureOrigin, density, target, mouse, clock_.nsecsElapsed() / 1e9);
        if (to != mouse)
            platform().warpPointer(to);
    }
    lastTimes_.trackNs = clock.nsecsElapsed();
}

void Module1::initScreen()
{
    MainScreen = platform().mainScreen();
    ScaleFactor = ToInt(platform().backingScaleFactor(MainScreen));
}

void Window1::Event_Moved()
{
    if (!prefModule::wIsOpen)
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
    Event_Resized();
}

void Window1::exposeEvent(QExposeEvent *)
{
    canvas_.expose();
}

void Window1::closeEvent(QCloseEvent *event)
{
    event->ignore();
}
