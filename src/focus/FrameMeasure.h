#pragma once

#include "Bahtinov.h"
#include "LinearImage.h"
#include "StarMeasure.h"

#include <QPointF>

// The Focus Meter's measurements on a saved frame, in the frame's pixels:
// the square round a point is measured as the meter measures the square
// round the pointer.

// The star in the square round the point, the square grown and centred
// on the star as the meter's next looks would.
StarMeasurement measureStarInFrame(const LinearImage &frame, QPointF at);
// The mask pattern in the largest square round the point.
BahtinovMeasurement measureBahtinovInFrame(const LinearImage &frame, QPointF at);
