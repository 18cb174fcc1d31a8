#include "SyntheticBahtinov.h"

#include <cmath>
#include <random>

namespace {
// A Gaussian over a pixel's square is close to one widened by the square's
// variance, and exactly as centred.
constexpr double kPixelVariance = 1.0 / 12;
} // namespace

LinearFrame renderBahtinovLight(QSize size, const SyntheticBahtinov &pattern)
{
    struct Spike {
        QPointF through, direction, normal;
        double height;
    };
    const double half = pattern.maskAngle / 2;
    Spike spikes[3];
    const double angles[3] = {pattern.angle - half, pattern.angle, pattern.angle + half};
    for (int i = 0; i < 3; ++i) {
        spikes[i].direction = QPointF(std::cos(angles[i]), std::sin(angles[i]));
        spikes[i].normal = QPointF(-std::sin(angles[i]), std::cos(angles[i]));
        spikes[i].through = pattern.star + (i == 1 ? pattern.offset * spikes[i].normal : QPointF());
        spikes[i].height = pattern.spikeHeight * (i == 1 ? pattern.middleShare : 1);
    }
    const double spikeSpread = 2 * (pattern.spikeSigma * pattern.spikeSigma + kPixelVariance);
    const double coreSpread = 2 * (pattern.coreSigma * pattern.coreSigma + kPixelVariance);

    LinearFrame image;
    image.width = size.width();
    image.height = size.height();
    image.samples.resize(std::size_t(image.width) * std::size_t(image.height));
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const QPointF p(x, y);
            const QPointF fromStar = p - pattern.star;
            double light = pattern.sky + pattern.coreHeight *
                                             std::exp(-QPointF::dotProduct(fromStar, fromStar) / coreSpread);
            for (const Spike &spike : spikes) {
                const double across = QPointF::dotProduct(p - spike.through, spike.normal);
                const double along = QPointF::dotProduct(p - spike.through, spike.direction);
                light += spike.height * std::exp(-across * across / spikeSpread) /
                         (1 + std::abs(along) / pattern.fade);
            }
            image.samples[std::size_t(y * image.width + x)] = float(light);
        }
    }
    return image;
}

LinearFrame addNoise(LinearFrame light, double noise, quint32 seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<float> normal(0.0f, float(noise));
    if (noise > 0)
        for (float &sample : light.samples)
            sample += normal(random);
    return light;
}

QImage renderBahtinov(QSize size, const SyntheticBahtinov &pattern, quint32 seed)
{
    return screenFromLinear(addNoise(renderBahtinovLight(size, pattern), pattern.noise, seed));
}

double trueFocusError(const SyntheticBahtinov &pattern, double measuredMiddleAngle)
{
    const double alignment = std::cos(pattern.angle - measuredMiddleAngle);
    return alignment >= 0 ? pattern.offset : -pattern.offset;
}
