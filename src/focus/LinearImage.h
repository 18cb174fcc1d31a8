#pragma once

#include <vector>

class QImage;
class QPoint;
class QRect;

// A picture as light: 0 is black, 1 is the brightest the source can show,
// proportional to the photons in between. Row by row from the top left.
struct LinearImage {
    int width = 0;
    int height = 0;
    std::vector<float> samples;

    float at(int x, int y) const { return samples[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
    bool isEmpty() const { return width <= 0 || height <= 0; }
};

// A picture of the screen as light: the sRGB transfer curve undone on each
// 8-bit channel, the channels' mean.
LinearImage linearFromScreen(const QImage &picture);

// Light back to an 8-bit grey picture of the screen, through the sRGB
// transfer curve, each value rounded to the nearest code; light beyond 0 to
// 1 is clipped.
QImage screenFromLinear(const LinearImage &image);

// The part of the image inside the rectangle (which may reach beyond it).
LinearImage cropped(const LinearImage &image, QRect rectangle);
// The centre of the brightest 3 x 3 mean: a star's core rather than a lone
// hot pixel. The image must be at least 3 x 3.
QPoint brightestSpot(const LinearImage &image);
