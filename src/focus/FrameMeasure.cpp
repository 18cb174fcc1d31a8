#include "FrameMeasure.h"

#include <QImage>
#include <QRect>

#include <algorithm>
#include <cmath>

namespace {
constexpr int kLooks = 4; // the meter's square settles on a star within a few looks

QRect squareRound(QPointF centre, int side)
{
    return QRect(int(std::floor(centre.x())) - side / 2, int(std::floor(centre.y())) - side / 2, side, side);
}

// The star measurement takes the screen's 8-bit sRGB values.
StarMeasurement measureStarLight(const LinearImage &square)
{
    StarMeasurer measurer(std::max(square.width, square.height));
    return measurer.measure(screenFromLinear(square));
}
} // namespace

StarMeasurement measureStarInFrame(const LinearImage &frame, QPointF at)
{
    int side = kSmallestFocusSquare;
    StarMeasurement star;
    for (int look = 0; look < kLooks; ++look) {
        const QRect square = squareRound(at, side);
        const LinearImage part = cropped(frame, square);
        const QPoint corner = square.intersected(QRect(0, 0, frame.width, frame.height)).topLeft();
        const StarMeasurement seen = measureStarLight(part);
        if (!seen.found)
            return star;
        star = seen;
        star.centre += corner;
        const int next = focusSquareSide(seen, QSize(part.width, part.height), 1);
        if (next == side && std::abs(star.centre.x() - at.x()) < 1 && std::abs(star.centre.y() - at.y()) < 1)
            break;
        side = next;
        at = star.centre;
    }
    return star;
}

BahtinovMeasurement measureBahtinovInFrame(const LinearImage &frame, QPointF at)
{
    const QRect square = squareRound(at, kBahtinovSquare);
    BahtinovMeasurement pattern = measureBahtinov(cropped(frame, square));
    const QPointF corner = square.intersected(QRect(0, 0, frame.width, frame.height)).topLeft();
    pattern.crossing += corner;
    for (BahtinovSpike &spike : pattern.spikes)
        spike.through += corner;
    return pattern;
}
