#include "StarWindow.h"

#include "focus/Srgb.h"

#include <QPainter>

#include <cstdio>

namespace {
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
    QTimer::singleShot(0, this, &StarWindow::advance);
}

void StarWindow::advance()
{
    const double seconds = clock_.nsecsElapsed() / 1e9;
    const QPointF star = settings_.start + settings_.drift * seconds;

    // Rendered in device pixels, so that a 2x screen shows the same star
    // with all its detail.
    const double density = devicePixelRatioF();
    SyntheticStar look;
    look.centre = star * density;
    look.sigma = settings_.sigma * density;
    look.ringRadius = settings_.ring * density;
    look.amplitude = srgbToLight(settings_.peak / 255);
    look.sky = 0;
    look.noise = settings_.noise / 100;
    sky_ = renderSyntheticStar(size() * density, look, frame_++);
    sky_.setDevicePixelRatio(density);
    repaint();

    const QPointF global = QPointF(mapToGlobal(QPoint(0, 0))) + star;
    std::printf("star %.3f %.3f\n", global.x(), global.y());
    std::fflush(stdout);
}

void StarWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (sky_.isNull())
        painter.fillRect(rect(), Qt::black);
    else
        painter.drawImage(QPoint(0, 0), sky_);
}
