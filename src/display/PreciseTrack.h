#pragma once

#include "focus/StarMeasure.h"

#include <QPoint>
#include <QPointF>

class QImage;

// View > Precise Tracking, beside the classic vote of the nine cells: the
// pointer follows the star's centroid, measured in the picture the view
// captured on the same tick, to a fraction of a point.
bool preciseTracking();
void setPreciseTracking(bool on);

// The star is held at the middle of the red box. The pointer moves only
// when the star is more than half a point from it (a still star, a still
// pointer), by whole points, at most kLargestStep a tick on each axis. The
// star's position is smoothed and its speed followed, so that a drifting
// star is met where it will be. A star that turns up farther from where it
// was expected than kLargestJump, or much brighter or fainter, is another
// star or a hot pixel: the pointer stays until the tracked star comes back.
class PreciseTracker {
public:
    static constexpr double kDeadBand = 0.5;  // points
    // Beyond the dead band, by this much more: the centroid's own scatter,
    // which would otherwise rock the pointer between two points round a
    // star that sits half way.
    static constexpr double kScatterMargin = 0.2;
    static constexpr int kLargestStep = 3;    // points a tick: 30 points a second
    static constexpr double kLargestJump = 3; // points from where the star was expected
    static constexpr double kBrightnessRange = 2; // the flux may change by this factor, no more

    // One tick. picture: the view's capture, whose top-left pixel is the
    // global point origin, with density pixels a point; target: the middle
    // of the red box in global points, where the star is to sit; mouse: the
    // pointer as read this tick; seconds: a steady clock. Returns where the
    // pointer goes (mouse itself when it stays).
    QPoint step(const QImage &picture, QPoint origin, int density, QPointF target, QPoint mouse,
                double seconds);
    // Forgets the star: the next tick locks onto the star nearest the red box.
    void reset() { locked_ = false; }

    bool locked() const { return locked_; }
    QPointF star() const { return position_; } // global points, smoothed

private:
    LinearFrame frame_;
    bool locked_ = false;
    QPointF position_;
    QPointF velocity_; // points a second
    double flux_ = 0;
    double time_ = 0;
    QPoint pointer_; // where this tracker left the pointer
};
