#include "SyntheticStar.h"

#include "Srgb.h"

#include <QRect>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace {
constexpr int kSubsamples = 8; // per pixel and axis, for the donut

double profile(const SyntheticStar &star, double radius)
{
    const double d = radius - star.ringRadius;
    return std::exp(-d * d / (2 * star.sigma * star.sigma));
}

// A Gaussian's mean over the pixel [x - 0.5, x + 0.5] along one axis,
// relative to its peak.
double pixelShare(double x, double centre, double sigma)
{
    const double scale = sigma * std::numbers::sqrt2;
    return 0.5 * std::sqrt(2 * std::numbers::pi) * sigma *
           (std::erf((x + 0.5 - centre) / scale) - std::erf((x - 0.5 - centre) / scale));
}

// A donut's mean over the pixel square, from sub-samples.
double ringPixelMean(const SyntheticStar &star, int x, int y)
{
    double sum = 0;
    for (int j = 0; j < kSubsamples; ++j) {
        for (int i = 0; i < kSubsamples; ++i) {
            const double dx = x - 0.5 + (i + 0.5) / kSubsamples - star.centre.x();
            const double dy = y - 0.5 + (j + 0.5) / kSubsamples - star.centre.y();
            sum += profile(star, std::hypot(dx, dy));
        }
    }
    return sum / (kSubsamples * kSubsamples);
}

// The sRGB transfer curve, light 0 to 1 to an 8-bit code, rounded to the
// nearest code: found among the light levels half way between codes, which
// is exact and much faster than the power law per pixel.
class SrgbEncoder {
public:
    SrgbEncoder()
    {
        for (int code = 1; code < 256; ++code)
            thresholds_[std::size_t(code - 1)] = srgbToLight((code - 0.5) / 255);
    }
    int code(double light) const
    {
        return int(std::upper_bound(thresholds_.begin(), thresholds_.end(), light) -
                   thresholds_.begin());
    }

private:
    std::array<double, 255> thresholds_{};
};
} // namespace

QImage renderSyntheticStar(QSize size, const SyntheticStar &star, quint32 seed)
{
    static const SrgbEncoder srgb;
    QImage image(size, QImage::Format_RGB32);
    if (image.isNull())
        return image;
    // Only pixels near the star get light from it; a Gaussian is the product
    // of its shares along each axis.
    const double reach = star.ringRadius + 7 * star.sigma;
    const QRect lit = QRectF(star.centre.x() - reach, star.centre.y() - reach, 2 * reach + 1,
                             2 * reach + 1)
                          .toAlignedRect()
                          .intersected(image.rect());
    std::vector<double> across(std::size_t(size.width()), 0.0);
    std::vector<double> down(std::size_t(size.height()), 0.0);
    if (star.ringRadius <= 0) {
        for (int x = lit.left(); x <= lit.right(); ++x)
            across[std::size_t(x)] = pixelShare(x, star.centre.x(), star.sigma);
        for (int y = lit.top(); y <= lit.bottom(); ++y)
            down[std::size_t(y)] = pixelShare(y, star.centre.y(), star.sigma);
    }

    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, 1.0);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        const bool rowLit = y >= lit.top() && y <= lit.bottom();
        for (int x = 0; x < size.width(); ++x) {
            double light = star.sky;
            if (rowLit && x >= lit.left() && x <= lit.right())
                light += star.amplitude * (star.ringRadius > 0 ? ringPixelMean(star, x, y)
                                                               : across[std::size_t(x)] *
                                                                     down[std::size_t(y)]);
            if (star.noise > 0)
                light += star.noise * noise(random);
            const int code = srgb.code(light);
            line[x] = qRgb(code, code, code);
        }
    }
    return image;
}

double trueHfd(const SyntheticStar &star)
{
    // The growth curve of the radial profile, integrated outwards until it
    // passes half of the whole.
    const double step = star.sigma / 2000;
    const double end = star.ringRadius + 12 * star.sigma;
    const auto ringLight = [&](double r) { return r * profile(star, r); };
    double total = 0;
    for (double r = step / 2; r < end; r += step)
        total += ringLight(r);
    double grown = 0;
    for (double r = step / 2; r < end; r += step) {
        const double next = grown + ringLight(r);
        if (next >= total / 2)
            return 2 * (r - step / 2 + step * (total / 2 - grown) / (next - grown));
        grown = next;
    }
    return 2 * end;
}
