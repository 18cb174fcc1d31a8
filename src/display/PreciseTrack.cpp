#include "PreciseTrack.h"

#include <QImage>

#include <algorithm>
#include <cmath>

namespace {
bool gPrecise = false;

// The smoothing of the star's position and speed (an alpha-beta filter):
// half of each surprise goes into the position, a tenth into the speed.
constexpr double kPositionGain = 0.5;
constexpr double kSpeedGain = 0.1;

int stepAlong(double error)
{
    if (std::abs(error) <= PreciseTracker::kDeadBand + PreciseTracker::kScatterMargin)
        return 0;
    return std::clamp(int(std::lround(error)), -PreciseTracker::kLargestStep, PreciseTracker::kLargestStep);
}
} // namespace

bool preciseTracking()
{
    return gPrecise;
}

void setPreciseTracking(bool on)
{
    gPrecise = on;
}

QPoint PreciseTracker::step(const QImage &picture, QPoint origin, int density, QPointF target, QPoint mouse,
                            double seconds)
{
    // A pointer moved by hand: track what it now points at.
    if (locked_ && mouse != pointer_)
        locked_ = false;
    pointer_ = mouse;
    const double elapsed = locked_ ? std::clamp(seconds - time_, 0.01, 1.0) : 0;
    const QPointF expected = locked_ ? position_ + velocity_ * elapsed : target;

    // Picture pixels have their centres at whole numbers, points at halves.
    linearFromScreen(picture, frame_);
    const QPointF at = (expected - QPointF(origin)) * density - QPointF(0.5, 0.5);
    const StarMeasurement star = measureStar(frame_, at);
    if (!star.found && star.reason != NoStarReason::Saturated)
        return mouse;
    const QPointF measured = QPointF(origin) + (star.centre + QPointF(0.5, 0.5)) / density;

    if (locked_) {
        const QPointF surprise = measured - expected;
        const bool jumped = std::hypot(surprise.x(), surprise.y()) > kLargestJump ||
                            star.flux > flux_ * kBrightnessRange || star.flux * kBrightnessRange < flux_;
        if (jumped)
            return mouse;
        position_ = expected + kPositionGain * surprise;
        velocity_ += kSpeedGain * surprise / elapsed;
        flux_ += 0.2 * (star.flux - flux_); // slow changes, as seeing and focus bring
    } else {
        position_ = measured;
        velocity_ = QPointF();
        flux_ = star.flux;
        locked_ = true;
    }
    time_ = seconds;
    const QPointF error = position_ - target;
    pointer_ = mouse + QPoint(stepAlong(error.x()), stepAlong(error.y()));
    return pointer_;
}
