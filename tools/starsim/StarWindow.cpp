/*
 * Draws a moving synthetic star and reports where it is. A 50 ms timer, plus one call queued right
 * after construction, runs advance. advance places the star by elapsed time, renders the frame
 * into sky_ in device pixels, repaints, and prints the star's global position. In Bahtinov mode,
 * bahtinovFrame keeps the noise-free pattern in pattern_ and adds new noise to it each frame.
 * paintEvent only copies sky_ onto the widget.
 */
#include "StarWindow.h"

#include "focus/Srgb.h"
#include "support/SyntheticBahtinov.h"

#include <QPainter>

#include <cstdio>

namespace {
// 50 ms between frames gives the 20 frames a second promised in the help text.
constexpr int kFrameMs = 50;
}

StarWindow::StarWindow(const StarSettings &settings) : settings_(settings)
{
    setWindowTitle(QStringLiteral("starsim"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setGeometry(settings_.geometry);
    clock_.start();
    connect(&frames_, &QTimer::timeout, this, &StarWindow::advance);
    frames_.start(kFrameMs);
    // A zero-delay shot draws the first frame as soon as the event loop runs, without waiting for
    // the first 50 ms timeout.
    QTimer::singleShot(0, this, &StarWindow::advance);
}

void StarWindow::advance()
{
    const double seconds = clock_.nsecsElapsed() / 1e9;
    // Position is recomputed from total elapsed time, not stepped, so late frames do not slow the
    // drift; start (200,150) and drift (10,0) after 2.5 s give (225,150).
    const QPointF star = settings_.start + settings_.drift * seconds;

    // Rendered in device pixels, so that a 2x screen shows the same star
    // with all its detail.
    const double density = devicePixelRatioF();
    if (settings_.bahtinov) {
        sky_ = bahtinovFrame(star, density);
    } else {
        SyntheticStar look;
        look.centre = star * density;
        look.sigma = settings_.sigma * density;
        look.ringRadius = settings_.ring * density;
        // peak is a 0–255 screen value, so it is scaled to 0–1 before srgbToLight converts it.
        look.amplitude = srgbToLight(settings_.peak / 255);
        look.sky = 0;
        look.noise = settings_.noise / 100;
        sky_ = renderSyntheticStar(size() * density, look, frame_);
    }
    // frame_ is passed to the renderers on every frame; as a quint32 it wraps around rather than
    // overflowing.
    ++frame_;
    sky_.setDevicePixelRatio(density);
    repaint();

    // star is in window points, so adding the content area's global top-left gives screen points.
    const QPointF global = QPointF(mapToGlobal(QPoint(0, 0))) + star;
    std::printf("star %.3f %.3f\n", global.x(), global.y());
    std::fflush(stdout);
}

// The pattern is drawn again only when the star has moved; each frame gets
// its own noise.
QImage StarWindow::bahtinovFrame(QPointF star, double density)
{
    const QSize pixels = size() * density;
    // patternStar_ starts at (-1e9,-1e9), so the first call always renders; a resize that changes
    // the pixel size also forces a new pattern.
    if (star != patternStar_ || pixels != QSize(pattern_.width, pattern_.height)) {
        SyntheticBahtinov look;
        look.star = star * density;
        look.angle = qDegreesToRadians(settings_.spikeAngle);
        look.maskAngle = qDegreesToRadians(settings_.maskAngle);
        look.offset = settings_.bahtinovOffset * density;
        look.spikeSigma = settings_.sigma * density;
        look.coreSigma = settings_.sigma * density;
        look.coreHeight = srgbToLight(settings_.peak / 255);
        look.spikeHeight = 0.25 * look.coreHeight;
        look.fade = 80 * density;
        look.sky = 0.002;
        look.noise = 0;
        pattern_ = renderBahtinovLight(pixels, look);
        patternStar_ = star;
    }
    return screenFromLinear(addNoise(pattern_, settings_.noise / 100, frame_));
}

void StarWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (sky_.isNull())
        painter.fillRect(rect(), Qt::black);
    else
        painter.drawImage(QPoint(0, 0), sky_);
}
