#pragma once

#include "StarMeasure.h"

class QPoint;
class QRect;

// Pictures as light (0 black, 1 the brightest the source can show) beyond
// what the star measurement needs.

// A picture of the screen as light, as the star measurement takes it.
LinearFrame linearFromScreen(const QImage &picture);

// Light back to an 8-bit grey picture of the screen, through the sRGB
// transfer curve, each value rounded to the nearest code; light beyond 0 to
// 1 is clipped.
QImage screenFromLinear(const LinearFrame &image);

// The part of the image inside the rectangle (which may reach beyond it).
LinearFrame cropped(const LinearFrame &image, QRect rectangle);
// The centre of the brightest 3 x 3 mean: a star's core rather than a lone
// hot pixel. The image must be at least 3 x 3.
QPoint brightestSpot(const LinearFrame &image);
