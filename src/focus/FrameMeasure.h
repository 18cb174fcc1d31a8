#pragma once

#include "Bahtinov.h"
#include "LinearImage.h"

#include <QPointF>

// The Focus Meter's mask measurement on a saved frame, in the frame's
// pixels: the largest square round the point, as the meter measures the
// square round the pointer. (A saved frame's star is measured by
// measureStar itself.)
BahtinovMeasurement measureBahtinovInFrame(const LinearFrame &frame, QPointF at);
