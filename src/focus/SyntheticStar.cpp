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

constexpr double kSigmaToFwhm = 2.3548200450309493; // 2 sqrt(2 ln 2)

bool isMoffat(const SyntheticStar &star)
{
    return star.beta > 1 && star.ringRadius <= 0;
}

// The Moffat profile's alpha for the FWHM of a Gaussian of the star's sigma.
double moffatAlpha(const SyntheticStar &star)
{
    return kSigmaToFwhm * star.sigma / (2 * std::sqrt(std::pow(2.0, 1 / star.beta) - 1));
}

double profile(const SyntheticStar &star, double radius)
{
    if (isMoffat(star)) {
        const double u = radius / moffatAlpha(star);
        return std::pow(1 + u * u, -star.beta);
    }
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

// A donut's or Moffat star's mean over the pixel square, from sub-samples
// (fewer far out in the smooth wings).
double pixelMean(const SyntheticStar &star, int x, int y)
{
    const double distance = std::hypot(x - star.centre.x(), y - star.centre.y());
    const int n = distance > star.ringRadius + 6 * star.sigma ? 2 : kSubsamples;
    double sum = 0;
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            const double dx = x - 0.5 + (i + 0.5) / n - star.centre.x();
            const double dy = y - 0.5 + (j + 0.5) / n - star.centre.y();
            sum += profile(star, std::hypot(dx, dy));
        }
    }
    return sum / (n * n);
}

// How far the star's light reaches: a millionth of its brightest.
double reach(const SyntheticStar &star)
{
    if (isMoffat(star))
        return moffatAlpha(star) * std::sqrt(std::pow(1e6, 1 / star.beta) - 1);
    return star.ringRadius + 7 * star.sigma;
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

std::vector<double> renderSyntheticLight(QSize size, const SyntheticStar &star, quint32 seed)
{
    std::vector<double> light(std::size_t(std::max(0, size.width()) * std::max(0, size.height())), star.sky);
    if (light.empty())
        return light;
    // Only pixels near the star get light from it; a Gaussian is the product
    // of its shares along each axis.
    const double r = reach(star);
    const QRect lit = QRectF(star.centre.x() - r, star.centre.y() - r, 2 * r + 1, 2 * r + 1)
                          .toAlignedRect()
                          .intersected(QRect(QPoint(), size));
    const bool separable = star.ringRadius <= 0 && !isMoffat(star);
    std::vector<double> across(std::size_t(size.width()), 0.0);
    std::vector<double> down(std::size_t(size.height()), 0.0);
    if (separable) {
        for (int x = lit.left(); x <= lit.right(); ++x)
            across[std::size_t(x)] = pixelShare(x, star.centre.x(), star.sigma);
        for (int y = lit.top(); y <= lit.bottom(); ++y)
            down[std::size_t(y)] = pixelShare(y, star.centre.y(), star.sigma);
    }

    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, 1.0);
    for (int y = 0; y < size.height(); ++y) {
        const bool rowLit = y >= lit.top() && y <= lit.bottom();
        for (int x = 0; x < size.width(); ++x) {
            double starLight = 0;
            if (rowLit && x >= lit.left() && x <= lit.right())
                starLight = star.amplitude * (separable ? across[std::size_t(x)] * down[std::size_t(y)]
                                                        : pixelMean(star, x, y));
            double value = star.sky + starLight;
            if (star.electrons > 0)
                value += std::sqrt(starLight / star.electrons) * noise(random);
            if (star.noise > 0)
                value += star.noise * noise(random);
            light[std::size_t(y * size.width() + x)] = value;
        }
    }
    return light;
}

QImage screenPicture(QSize size, const std::vector<double> &light)
{
    static const SrgbEncoder srgb;
    QImage image(size, QImage::Format_RGB32);
    if (image.isNull())
        return image;
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const int code = srgb.code(light[std::size_t(y * size.width() + x)]);
            line[x] = qRgb(code, code, code);
        }
    }
    return image;
}

QImage renderSyntheticStar(QSize size, const SyntheticStar &star, quint32 seed)
{
    return screenPicture(size, renderSyntheticLight(size, star, seed));
}

double trueHfd(const SyntheticStar &star)
{
    if (isMoffat(star))
        return 2 * moffatAlpha(star) * std::sqrt(std::pow(2.0, 1 / (star.beta - 1)) - 1);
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

double trueFwhm(const SyntheticStar &star)
{
    return kSigmaToFwhm * star.sigma;
}
