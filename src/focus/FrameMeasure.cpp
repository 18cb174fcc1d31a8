/*
 * Measures the mask pattern in a square cut round a point of a saved frame, then moves its
 * crossing and spike points from the square's pixels to the frame's.
 */
#include "FrameMeasure.h"

#include <QImage>
#include <QRect>

#include <cmath>

namespace {
QRect squareRound(QPointF centre, int side)
{
    return QRect(int(std::floor(centre.x())) - side / 2, int(std::floor(centre.y())) - side / 2, side, side);
}
} // namespace

BahtinovMeasurement measureBahtinovInFrame(const LinearFrame &frame, QPointF at)
{
    const QRect square = squareRound(at, kBahtinovSquare);
    BahtinovMeasurement pattern = measureBahtinov(cropped(frame, square));
    // The crop starts where the square meets the frame.
    const QPointF corner = square.intersected(QRect(0, 0, frame.width, frame.height)).topLeft();
    pattern.crossing += corner;
    for (BahtinovSpike &spike : pattern.spikes)
        spike.through += corner;
    return pattern;
}
