#include "SyntheticStar.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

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

double pixelMean(const SyntheticStar &star, int x, int y)
{
    if (star.ringRadius <= 0)
        return pixelShare(x, star.centre.x(), star.sigma) * pixelShare(y, star.centre.y(), star.sigma);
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

int srgbCode(double linear)
{
    linear = std::clamp(linear, 0.0, 1.0);
    const double encoded =
        linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
    return int(std::lround(255 * encoded));
}
} // namespace

QImage renderSyntheticStar(QSize size, const SyntheticStar &star, quint32 seed)
{
    QImage image(size, QImage::Format_RGB32);
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, 1.0);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const double light = star.sky + star.amplitude * pixelMean(star, x, y) +
                                 star.noise * noise(random);
            const int code = srgbCode(light);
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
