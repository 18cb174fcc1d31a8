/*
 * Draws a star by computing one Gaussian profile across the width and one down the height, then
 * giving each pixel their product times the peak, plus seeded sky noise, rounded and clamped to a
 * grey level.
 */
#include "StarImage.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {
// The profile is separable: exp(-(dx² + dy²) / 2σ²) = g(dx) · g(dy).
std::vector<double> profile(int length, double centre, double sigma)
{
    // A negative length is clamped to zero so the cast to size_t cannot wrap to a huge size.
    std::vector<double> values(std::size_t(std::max(length, 0)));
    for (int i = 0; i < length; ++i) {
        const double d = i - centre;
        values[std::size_t(i)] = std::exp(-d * d / (2 * sigma * sigma));
    }
    return values;
}
} // namespace

QImage renderStar(QSize size, QPointF centre, const StarLook &look, quint32 seed)
{
    QImage image(size, QImage::Format_RGB32);
    if (image.isNull())
        return image;
    // Flooring sigma keeps 2σ² in the profile from ever being zero.
    const double sigma = std::max(look.sigma, 1e-3);
    const double peak = std::clamp(look.peak, 0.0, 255.0);
    const std::vector<double> across = profile(size.width(), centre.x(), sigma);
    const std::vector<double> down = profile(size.height(), centre.y(), sigma);

    std::mt19937 random(seed);
    // The distribution needs a positive spread even when noise is off; it is then never drawn
    // from.
    std::normal_distribution<double> sky(0.0, look.noise > 0 ? look.noise : 1.0);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        const double rowPeak = peak * down[std::size_t(y)];
        for (int x = 0; x < size.width(); ++x) {
            // With sigma 2 and peak 255, a pixel one step from centre gets 255·exp(-1/8) ≈ 225.
            double level = rowPeak * across[std::size_t(x)];
            if (look.noise > 0)
                level += sky(random);
            const int grey = int(std::lround(std::clamp(level, 0.0, 255.0)));
            line[x] = qRgb(grey, grey, grey);
        }
    }
    return image;
}
