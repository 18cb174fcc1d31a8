#include "StarMeasure.h"

#include "Srgb.h"

#include <QImage>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace {
constexpr double kSigmaToFwhm = 2.3548200450309493;   // 2 sqrt(2 ln 2)
constexpr double kHalfDiagonal = 0.70710678118654752; // of a pixel: the farthest its light reaches
// Each screen pixel shows its square's mean light: a pixel's own variance
// per axis, which widens what the fit sees, and the growth curve (spreading
// a pixel's light evenly over its square) a second time.
constexpr double kPixelVariance = 1.0 / 12;
constexpr double kDetectionSigmas = 7;  // of the 3 x 3 means' noise, above the sky
constexpr double kSpikeSigmas = 6;      // a spike stands this far above its neighbours
constexpr double kClipSigmas = 3;       // sky samples farther from the centre are clipped
constexpr int kFewestSkySamples = 30;
constexpr double kSkyArea = 400;        // pixels in the sky annulus at least
constexpr int kStatisticsSamples = 1024; // an even spread of this many is enough for a sky's statistics
constexpr double kExactGrowthRadius = 16; // pixels; beyond, the growth curve sums thin rings
constexpr double kBinWidth = 0.25;      // of the radial profile that the fit follows, at least
constexpr int kMostBins = 64;           // and at most this many rings out to the annulus
constexpr double kFilledSpread = 1.5;    // the sky's spread over the neighbours' noise: light fills the square
constexpr double kFaintestShare = 0.01; // of the brightest: light fainter than this is sky
constexpr double kFaintestSnr = 8;      // a fainter star's numbers are mostly noise
constexpr double kCrowdingShare = 0.25; // of the star's brightest, left over by the fit
constexpr double kBinnedCoreReach = 12; // pixels to half its brightest: a star whose core reaches as far is binned
constexpr double kEdgePerCoreReach = 2.6; // a Gaussian star's hundredth of its brightest, over its core's reach
constexpr double kLeastBeta = 1.01;     // of a Moffat fit: its light stays finite
constexpr double kMostBeta = 50;        // near enough a Gaussian

const std::array<float, 256> &linearTable()
{
    static const std::array<float, 256> table = [] {
        std::array<float, 256> values{};
        for (int code = 0; code < 256; ++code)
            values[std::size_t(code)] = float(srgbToLight(code / 255.0));
        return values;
    }();
    return table;
}

struct Sky {
    double level = 0;
    double noise = 0; // standard deviation of one sample
    int samples = 0;
};

// Mean and standard deviation of the samples within kClipSigmas of their
// centre, starting from the median and the median absolute deviation (so a
// star over a good part of them does not widen the first cut), and
// clipping again until no more go. Reorders the samples.
Sky clippedStats(std::vector<float> &samples)
{
    Sky sky;
    if (samples.empty())
        return sky;
    const auto middle = samples.begin() + std::ptrdiff_t(samples.size() / 2);
    std::nth_element(samples.begin(), middle, samples.end());
    double centre = *middle;
    static thread_local std::vector<float> deviations;
    deviations.resize(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i)
        deviations[i] = float(std::abs(samples[i] - centre));
    const auto mid = deviations.begin() + std::ptrdiff_t(deviations.size() / 2);
    std::nth_element(deviations.begin(), mid, deviations.end());
    double spread = 1.4826 * *mid;
    if (spread == 0) { // more than half the samples alike: an 8-bit sky
        for (float value : samples)
            spread += (value - centre) * (value - centre);
        spread = std::sqrt(spread / double(samples.size()));
    }
    std::size_t kept = samples.size();
    for (int round = 0; round < 10 && spread > 0; ++round) {
        double sum = 0, squares = 0;
        std::size_t count = 0;
        for (float value : samples) {
            if (std::abs(value - centre) <= kClipSigmas * spread) {
                sum += value;
                squares += double(value) * value;
                ++count;
            }
        }
        if (count < 2)
            break;
        const bool settled = count == kept;
        kept = count;
        centre = sum / double(count);
        spread = std::sqrt(std::max(0.0, squares / double(count) - centre * centre));
        if (settled)
            break;
    }
    sky.level = centre;
    sky.noise = spread;
    sky.samples = int(kept);
    return sky;
}

// The part of the frame round the point, copied so that spikes can be
// removed from it. Light is at(x, y) in the square's own pixels.
struct Square {
    int left = 0, top = 0;    // in the frame
    int width = 0, height = 0; // in the square's pixels
    int scale = 1;            // the frame's pixels per square's pixel, each way
    std::vector<float> light;
    double tallestSpike = 0; // above its neighbours, of the single- and two-pixel spikes removed
    double brightestLeft = 0; // the brightest sample once they are gone
    // Binned: of each pixel's samples in the frame, the brightest and how
    // many are clipped.
    std::vector<float> brightest;
    std::vector<unsigned char> clipped;
    float at(int x, int y) const { return light[std::size_t(y * width + x)]; }
    QPointF toFrame(QPointF p) const { return p * scale + QPointF(left + (scale - 1) / 2.0, top + (scale - 1) / 2.0); }
    QPointF fromFrame(QPointF p) const { return (p - toFrame(QPointF())) / scale; }
    bool inside(QPointF p, double radius) const
    {
        return p.x() - radius >= -0.5 && p.y() - radius >= -0.5 && p.x() + radius <= width - 0.5 &&
               p.y() + radius <= height - 0.5;
    }
};

// Reuses the storage of square.
void cutSquare(const LinearFrame &frame, QPointF at, int side, Square &square)
{
    square.tallestSpike = 0;
    square.scale = 1;
    square.left = std::max(0, int(std::lround(at.x() - side / 2.0)));
    square.top = std::max(0, int(std::lround(at.y() - side / 2.0)));
    square.width = std::min(frame.width, int(std::lround(at.x() - side / 2.0)) + side) - square.left;
    square.height = std::min(frame.height, int(std::lround(at.y() - side / 2.0)) + side) - square.top;
    if (square.width < 3 || square.height < 3) {
        square.light.clear();
        return;
    }
    square.light.resize(std::size_t(square.width * square.height));
    for (int y = 0; y < square.height; ++y) {
        const float *row = frame.samples.data() + std::size_t((square.top + y) * frame.width + square.left);
        std::copy(row, row + square.width, square.light.begin() + std::ptrdiff_t(y * square.width));
    }
}

// Halves the square's resolution, for a star so large that it loses
// nothing by it: each pixel the mean of two by two, clipped where any of
// them is.
void binSquare(Square &square, float whiteLevel)
{
    const int width = square.width / 2, height = square.height / 2;
    square.brightest.resize(std::size_t(width * height));
    square.clipped.resize(std::size_t(width * height));
    for (int y = 0; y < height; ++y) {
        const float *above = square.light.data() + std::size_t(2 * y * square.width);
        const float *below = above + square.width;
        float *binned = square.light.data() + std::size_t(y * width);
        float *brightest = square.brightest.data() + std::size_t(y * width);
        unsigned char *clipped = square.clipped.data() + std::size_t(y * width);
        for (int x = 0; x < width; ++x) {
            const float a = above[2 * x], b = above[2 * x + 1], c = below[2 * x], d = below[2 * x + 1];
            brightest[x] = std::max({a, b, c, d});
            clipped[x] = (a >= whiteLevel) + (b >= whiteLevel) + (c >= whiteLevel) + (d >= whiteLevel);
            binned[x] = clipped[x] ? whiteLevel : (a + b + c + d) / 4;
        }
    }
    square.width = width;
    square.height = height;
    square.scale *= 2;
    square.light.resize(std::size_t(width * height));
}

// The sky of the whole square, from an even spread of its samples: robust
// while the star covers less than half of it.
Sky roughSky(const Square &square, std::vector<float> &scratch)
{
    const int count = square.width * square.height;
    const int stride = std::max(1, int(std::sqrt(double(count) / kStatisticsSamples)));
    scratch.clear();
    for (int y = 0; y < square.height; y += stride)
        for (int x = 0; x < square.width; x += stride)
            scratch.push_back(square.at(x, y));
    return clippedStats(scratch);
}

// The noise of one sample from the differences of neighbours, which a
// smooth star's light hardly changes: when the square's spread is much
// larger, its light fills the square.
double neighbourNoise(const Square &square, std::vector<float> &scratch)
{
    const int count = square.width * square.height;
    const int stride = std::max(1, int(std::sqrt(double(count) / kStatisticsSamples)));
    scratch.clear();
    for (int y = 0; y < square.height; y += stride)
        for (int x = 0; x + 1 < square.width; x += stride)
            scratch.push_back(square.at(x + 1, y) - square.at(x, y));
    return clippedStats(scratch).noise / std::numbers::sqrt2;
}

// Hot pixels and cosmic rays: a sample far above its neighbours' median,
// while that median is not much above the sky, as no star's core is. Each
// is replaced by its neighbours' median. A pair of hot pixels leaves each
// one's median at the sky too.
void removeSpikes(Square &square, const Sky &sky)
{
    const double floor = sky.level + kSpikeSigmas * sky.noise;
    const double rise = kSpikeSigmas * sky.noise;
    std::array<float, 8> around{};
    for (int y = 0; y < square.height; ++y) {
        const bool inner = y > 0 && y + 1 < square.height;
        for (int x = 0; x < square.width; ++x) {
            const float value = square.at(x, y);
            if (value <= floor)
                continue;
            // Five of a spike's eight neighbours lie far below it, so at
            // least one of the four beside it does: most of a star's
            // pixels stop here.
            if (inner && x > 0 && x + 1 < square.width &&
                value - std::min({square.at(x - 1, y), square.at(x + 1, y), square.at(x, y - 1),
                                  square.at(x, y + 1)}) <= rise)
                continue;
            // Cheaply next: a spike stands far above its neighbours' mean.
            double sum = 0;
            int n = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if ((dx || dy) && x + dx >= 0 && x + dx < square.width && y + dy >= 0 &&
                        y + dy < square.height) {
                        sum += square.at(x + dx, y + dy);
                        ++n;
                    }
            if (value - sum / n <= rise)
                continue;
            n = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if ((dx || dy) && x + dx >= 0 && x + dx < square.width && y + dy >= 0 &&
                        y + dy < square.height)
                        around[std::size_t(n++)] = square.at(x + dx, y + dy);
            std::nth_element(around.begin(), around.begin() + n / 2, around.begin() + n);
            const double median = around[std::size_t(n / 2)];
            if (value - median > rise + 3 * std::max(0.0, median - sky.level)) {
                square.light[std::size_t(y * square.width + x)] = float(median);
                square.tallestSpike = std::max(square.tallestSpike, value - median);
            }
        }
    }
    square.brightestLeft = *std::max_element(square.light.begin(), square.light.end());
}

// The 3 x 3 means of the square less their sky (its edge rows and columns
// left at 0), and the sky and noise of the means: a star's core weighs much
// more than any noise there.
struct Spot {
    QPoint from;      // the mean nearest the point that stands out
    QPoint at;        // the top of the light found uphill from there
    double level = 0; // that mean, above the sky
    Sky sky;          // of the means
    bool standsOut() const { return level > kDetectionSigmas * sky.noise; }
};

Spot nearestSpot(const Square &square, QPointF near, double radius, std::vector<float> &means,
                 std::vector<float> &scratch)
{
    const int w = square.width, h = square.height;
    means.resize(std::size_t(w * h));
    std::fill_n(means.begin(), w, 0.f);
    std::fill_n(means.end() - w, w, 0.f);
    // Sums of three along each row, then of three such rows.
    static thread_local std::vector<float> rows;
    rows.resize(std::size_t(w * h));
    for (int y = 0; y < h; ++y) {
        const float *light = square.light.data() + std::size_t(y * w);
        float *row = rows.data() + std::size_t(y * w);
        for (int x = 1; x + 1 < w; ++x)
            row[x] = light[x - 1] + light[x] + light[x + 1];
    }
    for (int y = 1; y + 1 < h; ++y) {
        float *mean = means.data() + std::size_t(y * w);
        const float *above = rows.data() + std::size_t((y - 1) * w), *row = above + w, *below = row + w;
        mean[0] = mean[w - 1] = 0;
        for (int x = 1; x + 1 < w; ++x)
            mean[x] = (above[x] + row[x] + below[x]) / 9;
    }
    const int stride = std::max(1, int(std::sqrt(double(w * h) / kStatisticsSamples)));
    scratch.clear();
    for (int y = stride; y + 1 < h; y += stride)
        for (int x = stride; x + 1 < w; x += stride)
            scratch.push_back(means[std::size_t(y * w + x)]);
    Spot spot;
    spot.sky = clippedStats(scratch);
    const float threshold = float(kDetectionSigmas * spot.sky.noise);
    // The light nearest the point that stands out, or failing that the
    // brightest mean, to say how far it falls short.
    double nearest = radius * radius;
    int start = -1;
    spot.level = -1e30;
    for (int y = 1; y + 1 < h; ++y) {
        float *mean = means.data() + std::size_t(y * w);
        const float sky = float(spot.sky.level);
        for (int x = 1; x + 1 < w; ++x)
            mean[x] -= sky;
        const double rise = (y - near.y()) * (y - near.y());
        for (int x = 1; x + 1 < w; ++x) {
            if (mean[x] <= threshold && start >= 0)
                continue;
            const double distance = (x - near.x()) * (x - near.x()) + rise;
            if (mean[x] > threshold && distance <= nearest) {
                nearest = distance;
                start = y * w + x;
            }
            if (start < 0 && mean[x] > spot.level && distance <= radius * radius) {
                spot.level = mean[x];
                spot.at = QPoint(x, y);
            }
        }
    }
    if (start < 0)
        return spot;
    spot.from = QPoint(start % w, start / w);
    // Uphill from there to its top, which stays on this star where a
    // brighter one's light joins it.
    for (int i = start;;) {
        int best = i;
        for (const int n : {i - 1, i + 1, i - w, i + w, i - w - 1, i - w + 1, i + w - 1, i + w + 1})
            if (n >= 0 && n < w * h && means[std::size_t(n)] > means[std::size_t(best)])
                best = n;
        if (best == i) {
            spot.level = means[std::size_t(i)];
            spot.at = QPoint(i % w, i / w);
            return spot;
        }
        i = best;
    }
}

// Where the star's light lies: the middle of the 3 x 3 means above half the
// brightest one's, joined to it (a donut's middle too, though its
// brightest spot lies on the ring), and how far they reach.
struct Core {
    QPointF centre;
    double reach = 0;  // of the pixels above half
    double spread = 0; // their rms distance from the centre
    bool darkMiddle = false; // a donut's
};

Core brightCore(const std::vector<float> &means, int width, int height, const Spot &spot)
{
    const float half = float(spot.level) / 2;
    static thread_local std::vector<unsigned char> seen;
    static thread_local std::vector<int> stack, bright;
    seen.assign(means.size(), 0);
    stack.assign(1, spot.at.y() * width + spot.at.x());
    seen[std::size_t(stack.back())] = 1;
    bright.clear();
    double sumX = 0, sumY = 0;
    while (!stack.empty()) {
        const int i = stack.back();
        stack.pop_back();
        bright.push_back(i);
        const int x = i % width, y = i / width;
        sumX += x;
        sumY += y;
        for (const QPoint d : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
            const int nx = x + d.x(), ny = y + d.y();
            if (nx < 0 || ny < 0 || nx >= width || ny >= height)
                continue;
            const std::size_t n = std::size_t(ny * width + nx);
            // Along a donut's ring, with its ups and downs, or downhill: a
            // brighter neighbour's top stays out.
            if (!seen[n] && means[n] >= half &&
                (means[n] <= 1.25f * spot.level || means[n] <= means[std::size_t(i)] + 3 * spot.sky.noise)) {
                seen[n] = 1;
                stack.push_back(int(n));
            }
        }
    }
    Core core;
    core.centre = QPointF(sumX / double(bright.size()), sumY / double(bright.size()));
    double squares = 0;
    for (int i : bright) {
        const double d2 = std::pow(i % width - core.centre.x(), 2) + std::pow(i / width - core.centre.y(), 2);
        squares += d2;
        core.reach = std::max(core.reach, std::sqrt(d2));
    }
    core.spread = std::sqrt(squares / double(bright.size()));
    const int middle = int(std::lround(core.centre.y())) * width + int(std::lround(core.centre.x()));
    core.darkMiddle = means[std::size_t(middle)] < half;
    return core;
}

// Calls visit(x, y, dx, dy, distance) for every pixel of the square whose
// centre lies at inner or more and less than outer from centre; with a
// step, only for those whose coordinates are both multiples of it.
template <typename Visit>
void forEachPixelInRing(const Square &square, QPointF centre, double inner, double outer, Visit visit,
                        int step = 1)
{
    const auto firstMultiple = [step](int from) { return (from + step - 1) / step * step; };
    const int top = firstMultiple(std::max(0, int(std::floor(centre.y() - outer))));
    const int bottom = std::min(square.height - 1, int(std::ceil(centre.y() + outer)));
    for (int y = top; y <= bottom; y += step) {
        // Only the columns that the outer circle crosses on this row: a
        // pixel's margin either side for rounding, the test below decides.
        const double dy = y - centre.y();
        const double halfChord = std::sqrt(std::max(0.0, outer * outer - dy * dy));
        const int left = firstMultiple(std::max(0, int(std::floor(centre.x() - halfChord))));
        const int right = std::min(square.width - 1, int(std::ceil(centre.x() + halfChord)));
        for (int x = left; x <= right; x += step) {
            const double dx = x - centre.x();
            const double squared = dx * dx + dy * dy;
            if (squared >= inner * inner && squared < outer * outer)
                visit(x, y, dx, dy, std::sqrt(squared));
        }
    }
}

// Where the light meets the sky: going out from the star's core in rings a
// pixel wide, the first two rings in a row whose mean lies within the
// noise of the sky. Returns the radius, or 0 where the square ends first.
double lightEdge(const Square &square, QPointF centre, double from, const Sky &sky, double brightest)
{
    // Most stars meet the sky a few times their core's reach out: look
    // there first, and farther only when needed.
    const double farthest = std::hypot(square.width, square.height);
    for (double reach = std::max(16.0, 4 * from);; reach *= 2) {
        reach = std::min(reach, farthest);
        static thread_local std::vector<double> sums;
        static thread_local std::vector<int> counts;
        sums.assign(std::size_t(reach) + 2, 0.0);
        counts.assign(sums.size(), 0);
        forEachPixelInRing(square, centre, 0, reach, [&](int x, int y, double, double, double r) {
            sums[std::size_t(r)] += square.at(x, y) - sky.level;
            ++counts[std::size_t(r)];
        });
        int quiet = 0;
        // Rings that lie whole within the reach.
        for (std::size_t ring = std::size_t(from); double(ring + 1) <= reach; ++ring) {
            // A ring that the square cuts short is not enough to go by.
            if (double(counts[ring]) < 4 * (ring + 0.5))
                return 0;
            const double mean = sums[ring] / counts[ring];
            if (mean < sky.noise / std::sqrt(double(counts[ring])) || mean < kFaintestShare * brightest)
                ++quiet;
            else
                quiet = 0;
            if (quiet == 2)
                return double(ring) - 0.5;
        }
        if (reach >= farthest)
            return 0;
    }
}

// The centre where the light, weighted by a Gaussian window on the star,
// balances. The window keeps the sky's noise far from the star out; it must
// not be much narrower than the star, or a donut's ring pulls the centre
// onto itself.
QPointF centroid(const Square &square, QPointF start, double windowSigma, double sky)
{
    const double reach = 2.5 * windowSigma + 1;
    const double spread = 2 * windowSigma * windowSigma;
    static thread_local std::vector<double> across, down;
    QPointF c = start;
    for (int step = 0; step < 30; ++step) {
        const int left = std::max(0, int(std::floor(c.x() - reach)));
        const int right = std::min(square.width - 1, int(std::ceil(c.x() + reach)));
        const int top = std::max(0, int(std::floor(c.y() - reach)));
        const int bottom = std::min(square.height - 1, int(std::ceil(c.y() + reach)));
        // The window is separable: one exponential per column and per row.
        across.resize(std::size_t(right - left + 1));
        down.resize(std::size_t(bottom - top + 1));
        for (int x = left; x <= right; ++x)
            across[std::size_t(x - left)] = std::exp(-(x - c.x()) * (x - c.x()) / spread);
        for (int y = top; y <= bottom; ++y)
            down[std::size_t(y - top)] = std::exp(-(y - c.y()) * (y - c.y()) / spread);
        double weight = 0, momentX = 0, momentY = 0;
        for (int y = top; y <= bottom; ++y) {
            double rowWeight = 0, rowMoment = 0;
            for (int x = left; x <= right; ++x) {
                const double w = across[std::size_t(x - left)] * (square.at(x, y) - sky);
                rowWeight += w;
                rowMoment += w * (x - c.x());
            }
            const double d = down[std::size_t(y - top)];
            weight += d * rowWeight;
            momentX += d * rowMoment;
            momentY += d * rowWeight * (y - c.y());
        }
        if (weight <= 0)
            break;
        // 1.5 converges whatever the star's width against the window's.
        const QPointF shift(1.5 * momentX / weight, 1.5 * momentY / weight);
        c = QPointF(std::clamp(c.x() + shift.x(), 0.0, square.width - 1.0),
                    std::clamp(c.y() + shift.y(), 0.0, square.height - 1.0));
        if (std::abs(shift.x()) + std::abs(shift.y()) < 2e-3)
            break;
    }
    return c;
}

// A radial profile with three parameters: a Moffat star, A (1 + r²/a²)^-b,
// or a donut's ring, A exp(-(r - a)² / 2b²).
struct Profile {
    bool ring = false;
    double amplitude = 0, a = 0, b = 0;
    bool fitted = false;
    // The sky's annulus: the sky level there took in the wings' light, which
    // the rings' light (less the sky level) has lost.
    double skyInner = 0, skyOuter = 0;
    static constexpr double Profile::*kParameters[] = {&Profile::amplitude, &Profile::a, &Profile::b};

    // The value at r, and its derivatives by the three parameters.
    double at(double r, double *gradient = nullptr) const
    {
        if (ring) {
            const double d = r - a, e = std::exp(-d * d / (2 * b * b));
            if (gradient) {
                gradient[0] = e;
                gradient[1] = amplitude * e * d / (b * b);
                gradient[2] = amplitude * e * d * d / (b * b * b);
            }
            return amplitude * e;
        }
        const double u = 1 + r * r / (a * a), value = std::exp(-b * std::log(u));
        if (gradient) {
            gradient[0] = value;
            gradient[1] = amplitude * value * 2 * b * r * r / (u * a * a * a);
            gradient[2] = -amplitude * value * std::log(u);
        }
        return amplitude * value;
    }
    double fwhm() const { return ring ? 0 : 2 * a * std::sqrt(std::pow(2.0, 1 / b) - 1); }
    // A Moffat star's light within radius r.
    double fluxWithin(double r) const
    {
        return std::numbers::pi * a * a * amplitude / (b - 1) * (1 - std::pow(1 + r * r / (a * a), 1 - b));
    }
    // Wings whose light stays finite, as no star's does with a beta near 1
    // (light that falls off so slowly is the spikes or another star's).
    bool winged() const { return !ring && b > 1.05; }
    bool hasWings() const { return fitted && winged(); }
    // The mean light of a Moffat star's wings over the sky's annulus.
    double wingLight() const
    {
        return !winged() || skyOuter <= skyInner
                   ? 0
                   : (fluxWithin(skyOuter) - fluxWithin(skyInner)) /
                         (std::numbers::pi * (skyOuter * skyOuter - skyInner * skyInner));
    }
    // The wings' light's derivatives by the three parameters.
    void wingGradient(double gradient[3]) const
    {
        for (int k = 0; k < 3; ++k) {
            Profile up = *this, down = *this;
            const double step = 1e-5 * std::max(std::abs(this->*kParameters[k]), 1e-3);
            up.*kParameters[k] += step;
            down.*kParameters[k] -= step;
            gradient[k] = (up.wingLight() - down.wingLight()) / (2 * step);
        }
    }
    // Beta at a bound of the fit (a Gaussian star's at the largest).
    bool betaHeld() const { return !ring && (b <= kLeastBeta * 1.0001 || b >= kMostBeta * 0.9999); }
    // Where the light falls to a hundredth of its brightest.
    double reach() const { return ring ? a + 3 * b : a * std::sqrt(std::pow(1 / kFaintestShare, 1 / b) - 1); }
};

// The light above the sky in thin rings round the centre: the profile that
// the fit follows, one mean per ring, weighted by its pixels.
struct RadialBins {
    double width = 0;
    std::vector<double> sum, radius;
    std::vector<int> count;
    std::vector<int> skySamples; // of the ring's pixels, those the sky's statistics took
    std::size_t at(double r) const { return std::min(count.size() - 1, std::size_t(r / width)); }
};

// Solves m x = right for a 3 x 3 matrix by Gaussian elimination with
// partial pivoting; false when m is singular.
bool solve3(double m[3][3], const double right[3], double x[3])
{
    double rows[3][4];
    for (int j = 0; j < 3; ++j) {
        std::copy(m[j], m[j] + 3, rows[j]);
        rows[j][3] = right[j];
    }
    for (int c = 0; c < 3; ++c) {
        int pivot = c;
        for (int r = c + 1; r < 3; ++r)
            if (std::abs(rows[r][c]) > std::abs(rows[pivot][c]))
                pivot = r;
        std::swap(rows[c], rows[pivot]);
        if (std::abs(rows[c][c]) < 1e-300)
            return false;
        for (int r = c + 1; r < 3; ++r) {
            const double f = rows[r][c] / rows[c][c];
            for (int k = c; k < 4; ++k)
                rows[r][k] -= f * rows[c][k];
        }
    }
    for (int c = 2; c >= 0; --c) {
        double sum = rows[c][3];
        for (int k = c + 1; k < 3; ++k)
            sum -= rows[c][k] * x[k];
        x[c] = sum / rows[c][c];
    }
    return true;
}

// The normal equations of the fit on the rings' means at p: the sums of
// the gradients' products and of the gradients times the residuals,
// weighted by the rings' pixels.
void normalEquations(const RadialBins &bins, const Profile &p, double jtj[3][3], double jtr[3])
{
    for (int j = 0; j < 3; ++j) {
        std::fill_n(jtj[j], 3, 0.0);
        jtr[j] = 0;
    }
    // The rings have lost the wings' light that the sky level took in.
    const double wing = p.wingLight();
    double wingGradient[3];
    p.wingGradient(wingGradient);
    for (std::size_t i = 0; i < bins.count.size(); ++i) {
        if (!bins.count[i])
            continue;
        double g[3];
        const double r = bins.sum[i] / bins.count[i] - p.at(bins.radius[i], g) + wing;
        for (int j = 0; j < 3; ++j)
            g[j] -= wingGradient[j];
        for (int j = 0; j < 3; ++j) {
            jtr[j] += bins.count[i] * g[j] * r;
            for (int k = 0; k < 3; ++k)
                jtj[j][k] += bins.count[i] * g[j] * g[k];
        }
    }
}

// Levenberg-Marquardt on the rings' means.
void fitProfile(const RadialBins &bins, Profile &p)
{
    const auto residuals = [&](const Profile &q) {
        const double wing = q.wingLight();
        double chi = 0;
        for (std::size_t i = 0; i < bins.count.size(); ++i)
            if (bins.count[i])
                chi += bins.count[i] * std::pow(bins.sum[i] / bins.count[i] - q.at(bins.radius[i]) + wing, 2);
        return chi;
    };
    double lambda = 1e-3, chi = residuals(p);
    for (int step = 0; step < 30; ++step) {
        double jtj[3][3], jtr[3];
        normalEquations(bins, p, jtj, jtr);
        bool improved = false;
        while (lambda < 1e8) {
            double damped[3][3];
            for (int j = 0; j < 3; ++j)
                for (int k = 0; k < 3; ++k)
                    damped[j][k] = jtj[j][k] * (j == k ? 1 + lambda : 1);
            double delta[3];
            if (!solve3(damped, jtr, delta))
                return;
            Profile trial = p;
            trial.amplitude = std::max(p.amplitude + delta[0], p.amplitude * 0.1);
            trial.a = std::max(p.a + delta[1], p.ring ? 0.0 : 0.2);
            trial.b = p.ring ? std::max(p.b + delta[2], 0.3) : std::clamp(p.b + delta[2], kLeastBeta, kMostBeta);
            const double trialChi = residuals(trial);
            if (trialChi < chi) {
                const bool settled = chi - trialChi < 1e-6 * chi;
                p = trial;
                chi = trialChi;
                lambda = std::max(lambda / 10, 1e-7);
                improved = true;
                if (settled) {
                    p.fitted = true;
                    return;
                }
                break;
            }
            lambda *= 10;
        }
        if (!improved)
            break;
    }
    p.fitted = true;
}

// ∫₀ᵘ √(r² − t²) dt, the area under a quarter circle up to u.
double underArc(double u, double r)
{
    return 0.5 * (u * std::sqrt(std::max(0.0, r * r - u * u)) + r * r * std::asin(std::clamp(u / r, -1.0, 1.0)));
}

// How much of the unit pixel centred at (dx, dy) the disc of radius r round
// the origin covers: the signed areas of the disc inside [0, x] x [0, y] at
// the pixel's four corners.
double pixelInDisc(double dx, double dy, double r)
{
    const double xs[2] = {dx - 0.5, dx + 0.5};
    const double ys[2] = {dy - 0.5, dy + 0.5};
    double area = 0;
    for (int i = 0; i < 2; ++i) {
        const double across = std::min(std::abs(xs[i]), r);
        for (int j = 0; j < 2; ++j) {
            const double down = std::min(std::abs(ys[j]), r);
            const double crossing = std::sqrt(r * r - down * down);
            const double corner = across <= crossing
                                      ? across * down
                                      : down * crossing + underArc(across, r) - underArc(crossing, r);
            const bool positive = (i == j) == ((xs[i] < 0) == (ys[j] < 0));
            area += positive ? corner : -corner;
        }
    }
    return area;
}

struct Pixel {
    double dx, dy, distance, light;
    bool clipped;
};

// The light inside the circle of radius r, each pixel counted for the part
// of its square inside. Pixels are sorted by distance; whole holds the sums
// of their light in that order.
double growth(const std::vector<Pixel> &pixels, const std::vector<double> &whole, double r)
{
    const auto firstCut = std::lower_bound(pixels.begin(), pixels.end(), r - kHalfDiagonal,
                                           [](const Pixel &p, double d) { return p.distance < d; });
    double sum = firstCut == pixels.begin() ? 0 : whole[std::size_t(firstCut - pixels.begin()) - 1];
    for (auto p = firstCut; p != pixels.end() && p->distance < r + kHalfDiagonal; ++p)
        sum += p->light * pixelInDisc(p->dx, p->dy, r);
    return sum;
}

// The radius whose circle holds half of total. A small star's pixels are
// sorted by distance and each counted for the part of its square inside
// the circle: bisection on that growth curve, which noise can make fall as
// well as rise. A large star's light is summed in thin rings instead, at its
// pixels' centres, which is as good there and much cheaper.
double halfFluxRadius(std::vector<Pixel> &pixels, double total, double widest)
{
    if (widest > kExactGrowthRadius) {
        constexpr double kRing = 0.1;
        static thread_local std::vector<double> rings;
        rings.assign(std::size_t(widest / kRing) + 2, 0.0);
        for (const Pixel &p : pixels)
            rings[std::size_t(p.distance / kRing)] += p.light;
        double inside = 0;
        for (std::size_t i = 0; i < rings.size(); ++i) {
            if (inside + rings[i] >= total / 2 && rings[i] > 0)
                return kRing * (double(i) + (total / 2 - inside) / rings[i]);
            inside += rings[i];
        }
        return widest;
    }
    std::sort(pixels.begin(), pixels.end(), [](const Pixel &a, const Pixel &b) { return a.distance < b.distance; });
    static thread_local std::vector<double> whole;
    whole.resize(pixels.size());
    double running = 0;
    for (std::size_t i = 0; i < pixels.size(); ++i)
        whole[i] = running += pixels[i].light;
    double low = 0, high = widest;
    while (high - low > 1e-4) {
        const double middle = (low + high) / 2;
        (growth(pixels, whole, middle) < total / 2 ? low : high) = middle;
    }
    return (low + high) / 2;
}

// What the flux's noise comes from, beside the rings' pixels.
struct FluxNoise {
    double skyVariance = 0;   // of one sample
    double shotPerUnit = 0;   // the star's shot noise: variance per unit of its light
    double skySamples = 0;    // that set the sky level
    double aperture = 0;      // its radius
    bool apertureFitted = false; // set by the fitted profile, not held clear of the sky's annulus
};

// The flux's variance. A pixel's noise reaches the flux in up to three ways:
// as its own light in the aperture; through the sky level, which the sky's
// samples set and every aperture pixel has taken off; and through the
// fitted profile, which follows every ring's pixels (less the sky level) and
// sets the wings' light given back to each aperture pixel and, unless the
// sky's annulus bounds it, the aperture's radius. Linear in the
// pixels: each one's part in the flux, squared and weighed by its variance.
// Without the fit's part this is the CCD equation.
double fluxVariance(const RadialBins &bins, const Profile &profile, const std::vector<Pixel> &pixels,
                    const FluxNoise &noise)
{
    const double area = double(pixels.size());
    const std::size_t count = bins.count.size();
    // Each ring's pixel's part in the flux through the fit: the flux's
    // gradient by the profile's parameters, through the fit's normal
    // matrix, onto the ring's gradient.
    static thread_local std::vector<double> fitShare;
    fitShare.assign(count, 0.0);
    if (profile.fitted) {
        const double edgeLight = 2 * std::numbers::pi * noise.aperture * profile.at(noise.aperture);
        const auto fluxOfFit = [&](const Profile &p) {
            return area * p.wingLight() + (noise.apertureFitted ? edgeLight * p.reach() : 0);
        };
        double gradient[3];
        for (int k = 0; k < 3; ++k) {
            Profile up = profile, down = profile;
            const double step = 1e-4 * std::max(std::abs(profile.*Profile::kParameters[k]), 1e-3);
            up.*Profile::kParameters[k] += step;
            down.*Profile::kParameters[k] -= step;
            gradient[k] = (fluxOfFit(up) - fluxOfFit(down)) / (2 * step);
        }
        double jtj[3][3], jtr[3], along[3];
        normalEquations(bins, profile, jtj, jtr);
        // Beta held at a bound does not follow the noise.
        if (profile.betaHeld()) {
            for (int k = 0; k < 3; ++k)
                jtj[2][k] = jtj[k][2] = 0;
            jtj[2][2] = 1;
            gradient[2] = 0;
        }
        if (solve3(jtj, gradient, along)) {
            double wingGradient[3];
            profile.wingGradient(wingGradient);
            for (std::size_t i = 0; i < count; ++i) {
                double g[3];
                profile.at(bins.radius[i], g);
                for (int k = 0; k < 3; ++k)
                    fitShare[i] += along[k] * (g[k] - wingGradient[k]);
            }
        }
    }
    // A sky sample's part: the aperture's pixels and the fit's rings all
    // have the sky level taken off.
    double fitOfSky = 0, sampled = 0;
    for (std::size_t i = 0; i < count; ++i) {
        fitOfSky += bins.count[i] * fitShare[i];
        sampled += bins.skySamples[i];
    }
    const double skyShare = (area + fitOfSky) / noise.skySamples;
    static thread_local std::vector<int> inAperture;
    inAperture.assign(count, 0);
    double variance = 0;
    for (const Pixel &p : pixels) {
        const std::size_t i = bins.at(p.distance);
        inAperture[i] += !p.clipped; // clipped pixels are in no ring
        variance += (noise.skyVariance + noise.shotPerUnit * std::max(0.0, p.light)) * std::pow(1 + fitShare[i], 2);
    }
    // The sky's samples that its statistics kept, spread as all of them.
    const double kept = sampled > 0 ? noise.skySamples / sampled : 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (!bins.count[i])
            continue;
        const double pixelVariance =
            noise.skyVariance + noise.shotPerUnit * std::max(0.0, profile.fitted ? profile.at(bins.radius[i]) : 0);
        const double sky = kept * bins.skySamples[i];
        const double rest = std::max(0.0, bins.count[i] - inAperture[i] - sky);
        variance += pixelVariance * (sky * std::pow(fitShare[i] - skyShare, 2) + rest * fitShare[i] * fitShare[i]);
    }
    return variance;
}

// The measurement in a square whose annulus lies clear of the star.
StarMeasurement measureIn(const Square &square, const LinearFrame &frame, QPointF centre,
                          double aperture, double skyInner, double skyOuter, const Core &core,
                          const Spot &spot, const std::vector<float> &means, std::vector<float> &scratch)
{
    StarMeasurement m;
    m.apertureRadius = aperture;
    m.skyOuterRadius = skyOuter;
    // An even spread of the annulus is enough for its statistics.
    const double annulus = std::numbers::pi * (skyOuter * skyOuter - skyInner * skyInner);
    const int stride = std::max(1, int(std::sqrt(annulus / kStatisticsSamples)));
    // The radial profile's rings, out to the annulus so that the fit sees
    // the wings.
    RadialBins bins;
    bins.width = std::max(kBinWidth, skyOuter / kMostBins);
    const std::size_t binCount = std::size_t(skyOuter / bins.width) + 1;
    bins.skySamples.assign(binCount, 0);
    scratch.clear();
    forEachPixelInRing(
        square, centre, skyInner, skyOuter,
        [&](int x, int y, double, double, double r) {
            scratch.push_back(square.at(x, y));
            ++bins.skySamples[bins.at(r)];
        },
        stride);
    const Sky sky = clippedStats(scratch);
    if (sky.samples < kFewestSkySamples) {
        m.reason = NoStarReason::AtEdge;
        return m;
    }
    const double noise = std::max(sky.noise, 1e-9 * frame.whiteLevel);
    // A window of about the star's half-flux radius.
    const double window = std::max(0.5, 1.18 * core.spread + (core.reach > 2 * core.spread ? 0 : 0.5));
    centre = centroid(square, centre, std::max(window, aperture / 4), sky.level);

    bins.sum.assign(binCount, 0);
    bins.radius.assign(binCount, 0);
    bins.count.assign(binCount, 0);
    forEachPixelInRing(square, centre, 0, skyOuter, [&](int x, int y, double, double, double r) {
        const float value = square.at(x, y);
        if (value < frame.whiteLevel) {
            const std::size_t bin = bins.at(r);
            bins.sum[bin] += value - sky.level;
            bins.radius[bin] += r;
            ++bins.count[bin];
        }
    });
    for (std::size_t i = 0; i < binCount; ++i)
        if (bins.count[i])
            bins.radius[i] /= bins.count[i];

    // A donut is dark in its middle: a ring then, else a Moffat star.
    Profile profile;
    const double brightest = spot.level;
    profile.ring = core.darkMiddle;
    if (profile.ring) {
        profile.amplitude = brightest;
        profile.a = std::hypot(spot.at.x() - centre.x(), spot.at.y() - centre.y());
        profile.b = std::max(1.0, (core.reach - profile.a) / 1.2);
    } else {
        profile.amplitude = brightest * 1.3;
        profile.b = 3;
        profile.a = std::max(0.5, core.spread * 1.6);
    }
    profile.skyInner = skyInner;
    profile.skyOuter = skyOuter;
    fitProfile(bins, profile);
    // The aperture ends where the fitted light falls to a hundredth of its
    // brightest: no wider than the star needs, so that little of the sky's
    // noise comes in, and set by the fit of all its rings rather than by
    // the noisy edge of its light, which would move the flux with the noise
    // of the few rings there. It stays a pixel clear of the sky's annulus.
    const bool apertureFitted = profile.fitted && profile.reach() > 1.5 && profile.reach() < skyInner - 1;
    if (profile.fitted)
        aperture = std::clamp(profile.reach(), 1.5, skyInner - 1);
    m.apertureRadius = aperture;
    static thread_local std::vector<Pixel> pixels;
    pixels.clear();
    forEachPixelInRing(square, centre, 0, aperture, [&](int x, int y, double dx, double dy, double r) {
        const float value = square.at(x, y);
        pixels.push_back({dx, dy, r, value - sky.level, value >= frame.whiteLevel});
        const std::size_t i = std::size_t(y * square.width + x);
        m.peak = std::max(m.peak, double(square.scale > 1 ? square.brightest[i] : value));
        m.saturated += square.scale > 1 ? square.clipped[i] : value >= frame.whiteLevel;
    });

    // The fitted profile in fine steps of radius, looked up per pixel below.
    constexpr double kModelStep = 0.05;
    static thread_local std::vector<double> modelSteps;
    modelSteps.resize(std::size_t(skyOuter / kModelStep) + 2);
    for (std::size_t i = 0; i < modelSteps.size(); ++i)
        modelSteps[i] = profile.at((double(i) + 0.5) * kModelStep);
    const auto modelAt = [&](double r) { return modelSteps[std::min(modelSteps.size() - 1, std::size_t(r / kModelStep))]; };

    // Light of the wings that reaches the annulus was taken for sky, and
    // light beyond the aperture is missing: the fit gives both back.
    const double wing = profile.hasWings() ? profile.wingLight() : 0;
    const double beyond = profile.hasWings() ? profile.fluxWithin(1e9) - profile.fluxWithin(aperture) : 0;
    double flux = 0;
    for (Pixel &p : pixels)
        flux += p.light += wing;
    m.sky = sky.level - wing;
    m.flux = flux;
    if (flux <= 0) {
        m.reason = NoStarReason::TooFaint;
        return m;
    }
    const double hfd = 2 * halfFluxRadius(pixels, flux + beyond, aperture + kHalfDiagonal);
    m.hfd = std::sqrt(std::max(0.0, hfd * hfd - 2 * kPixelVariance * kSigmaToFwhm * kSigmaToFwhm));
    if (profile.fitted && !profile.ring) {
        const double fwhm = profile.fwhm();
        m.fwhm = std::sqrt(std::max(0.0, fwhm * fwhm - kPixelVariance * kSigmaToFwhm * kSigmaToFwhm));
    }

    // The star's own shot noise: in the camera's units where its gain is
    // known, else from how far the pixels stray from the fitted profile
    // beyond the sky's noise, in proportion to the star's light there.
    // A binned pixel is the mean of scale² of the frame's.
    const double binned = double(square.scale * square.scale);
    double shotPerUnit = frame.electronsPerUnit > 0 ? 1 / (frame.electronsPerUnit * binned) : 0;
    if (frame.electronsPerUnit <= 0 && profile.fitted) {
        double strayed = 0, expected = 0, weight = 0, weightSquares = 0;
        for (const Pixel &p : pixels) {
            if (p.clipped)
                continue;
            const double model = modelAt(p.distance);
            const double straying = p.light - model;
            strayed += model * straying * straying;
            expected += model * noise * noise;
            weight += model * model;
            weightSquares += model * model * model * model;
        }
        // The fit's three parameters take up some of the straying, mostly
        // in the few bright pixels that weigh most here.
        const double pixelsWeighed = weight * weight / std::max(weightSquares, 1e-300);
        const double taken = pixelsWeighed > 4 ? pixelsWeighed / (pixelsWeighed - 3) : 1;
        shotPerUnit = weight > 0 ? std::max(0.0, (strayed * taken - expected) / weight) : 0;
    }
    // Another star's light near this one: 3 x 3 means well above the
    // fitted profile, beyond the core and out to the sky annulus.
    double crowding = 0;
    if (profile.fitted)
        forEachPixelInRing(square, centre, core.reach + 1, skyInner, [&](int x, int y, double, double, double r) {
            crowding = std::max(crowding, means[std::size_t(y * square.width + x)] - modelAt(r));
        });
    FluxNoise fluxNoise;
    fluxNoise.skyVariance = noise * noise;
    fluxNoise.shotPerUnit = shotPerUnit;
    fluxNoise.skySamples = sky.samples;
    fluxNoise.aperture = aperture;
    fluxNoise.apertureFitted = apertureFitted;
    m.snr = flux / std::sqrt(fluxVariance(bins, profile, pixels, fluxNoise));

    // In the frame's pixels.
    m.centre = square.toFrame(centre);
    m.hfd *= square.scale;
    m.fwhm *= square.scale;
    m.apertureRadius *= square.scale;
    m.skyOuterRadius *= square.scale;
    m.flux *= binned;
    m.neededSide = 0;
    m.reason = NoStarReason::None;
    // The light nearest the point belongs to another star when this one's
    // profile could not have lifted it out of the noise.
    const double fromCentre = std::hypot(centre.x() - spot.from.x(), centre.y() - spot.from.y());
    const bool ranOff = !profile.ring && profile.at(fromCentre) < 0.5 * kDetectionSigmas * spot.sky.noise;
    // Another star's light inside this one's makes its SNR meaningless too.
    const bool crowded = crowding > kCrowdingShare * profile.amplitude && crowding > kDetectionSigmas * spot.sky.noise;
    if (m.saturated > 0 && m.saturated >= std::numbers::pi * m.hfd * m.hfd / 8)
        m.reason = NoStarReason::Saturated;
    else if (crowded)
        m.reason = NoStarReason::Crowded;
    else if (m.snr < kFaintestSnr)
        m.reason = NoStarReason::TooFaint;
    else if (ranOff)
        m.reason = NoStarReason::Crowded;
    m.found = m.reason == NoStarReason::None;
    return m;
}

// The side of the next square to try: a square nearly as large as the
// largest costs nearly as much, so the largest, which needs no step after it.
int nextSide(int wanted)
{
    return wanted >= kLargestStarSquare * 7 / 10 ? kLargestStarSquare : wanted;
}
} // namespace

const char *noStarText(NoStarReason reason)
{
    switch (reason) {
    case NoStarReason::None:
        return "";
    case NoStarReason::NoPicture:
        return "No picture of the screen round the pointer";
    case NoStarReason::TooFaint:
        return "No star round the pointer: nothing stands out of the sky";
    case NoStarReason::HotPixel:
        return "No star round the pointer: only a hot pixel";
    case NoStarReason::Saturated:
        return "Star too bright: its middle is clipped at white";
    case NoStarReason::TooLarge:
        return "Star too large to measure: its light fills the largest square";
    case NoStarReason::AtEdge:
        return "Star too near the edge of the picture";
    case NoStarReason::Crowded:
        return "Another star is too close to measure this one";
    }
    return "";
}

StarMeasurement measureStar(const LinearFrame &frame, QPointF at)
{
    StarMeasurement none;
    if (frame.width < 3 || frame.height < 3 ||
        frame.samples.size() != std::size_t(frame.width) * std::size_t(frame.height))
        return none;
    static thread_local std::vector<float> means, scratch;
    static thread_local Square square;
    int side = kSmallestStarSquare;
    // The star is chosen in the first square; larger ones look for it where
    // it was (in the frame's pixels).
    QPointF near = at;
    double nearRadius = 1e9;
    bool wide = false; // the star, as a smaller square showed it
    for (;;) {
        cutSquare(frame, at, side, square);
        if (square.light.empty())
            return none;
        const bool cutByFrame = square.width < side || square.height < side;
        Sky rough = roughSky(square, scratch);
        removeSpikes(square, rough);
        // A star with a wide core, or one or a donut whose light fills a
        // square, loses nothing measured on a quarter of its pixels.
        if (wide) {
            binSquare(square, float(frame.whiteLevel));
            rough = roughSky(square, scratch);
        }
        const Spot spot = nearestSpot(square, square.fromFrame(near), nearRadius / square.scale, means, scratch);
        none.neededSide = side;
        if (!spot.standsOut()) {
            // Most of the square white: a star's clipped core fills it.
            if (rough.level >= frame.whiteLevel) {
                none.reason = NoStarReason::Saturated;
                return none;
            }
            // A large donut round the point can fill the smallest square.
            if (rough.noise > 0 && rough.noise > kFilledSpread * neighbourNoise(square, scratch)) {
                if (side < kLargestStarSquare && !cutByFrame) {
                    // A star or donut that fills more than the smallest
                    // square is large.
                    wide = wide || side > kSmallestStarSquare;
                    side = nextSide(2 * side);
                    continue;
                }
                none.reason = cutByFrame && side < kLargestStarSquare ? NoStarReason::AtEdge
                                                                      : NoStarReason::TooLarge;
                none.neededSide = std::min(kLargestStarSquare, 2 * side);
                return none;
            }
            // Only a spike far above the sky's own noise is worth naming.
            const bool hot = square.tallestSpike > 3 * kDetectionSigmas * spot.sky.noise &&
                             square.tallestSpike > 3 * (square.brightestLeft - rough.level);
            none.reason = hot ? NoStarReason::HotPixel : NoStarReason::TooFaint;
            return none;
        }
        const Core core = brightCore(means, square.width, square.height, spot);
        const double edge = lightEdge(square, core.centre, core.reach, rough, spot.level);
        const auto needed = [&](double outer) {
            const QPointF off = square.toFrame(core.centre) - at;
            return 2 * int(std::ceil(std::max(std::abs(off.x()), std::abs(off.y())) + outer * square.scale + 1));
        };
        // The sky's margin and least area are in the frame's pixels.
        const double scale = square.scale;
        const auto ringsFor = [scale](double aperture, double &inner, double &outer) {
            inner = 1.25 * aperture + 2 / scale;
            outer = std::sqrt(inner * inner + std::max(kSkyArea / std::numbers::pi / (scale * scale), aperture * aperture));
        };
        double inner = 0, outer = 0;
        ringsFor(std::max(edge, core.reach + 1), inner, outer);
        if (edge == 0 || !square.inside(core.centre, outer)) {
            // Where the light's edge is known, a little more than it needs,
            // as a larger square's sky can move the edge out a little. A
            // star's light (not a donut's) reaches at least a Gaussian's
            // hundredth: in a square too small for its sky, its edge is seen
            // short.
            double aheadInner = 0, aheadOuter = 0;
            ringsFor(std::max({edge, core.reach + 1, core.darkMiddle ? 0 : kEdgePerCoreReach * core.reach}),
                     aheadInner, aheadOuter);
            const int wanted = edge > 0 ? std::max(side + 1, needed(aheadOuter) * 11 / 10)
                                        : std::max(needed(aheadOuter), side + side / 2);
            if (side < kLargestStarSquare && !cutByFrame) {
                side = nextSide(wanted);
                near = square.toFrame(core.centre);
                nearRadius = std::max(3.0, core.reach + 2) * square.scale;
                wide = !core.darkMiddle && core.reach * square.scale >= kBinnedCoreReach;
                continue;
            }
            if (edge == 0 || !square.inside(core.centre, edge)) {
                none.reason = cutByFrame && side < kLargestStarSquare ? NoStarReason::AtEdge
                                                                      : NoStarReason::TooLarge;
                none.centre = square.toFrame(core.centre);
                none.neededSide = std::max(side, wanted);
                return none;
            }
        }
        StarMeasurement m = measureIn(square, frame, core.centre, edge, inner, outer, core, spot, means, scratch);
        m.neededSide = std::max(kSmallestStarSquare, needed(outer));
        if (m.reason == NoStarReason::AtEdge && !cutByFrame)
            m.reason = NoStarReason::TooLarge;
        return m;
    }
}

void linearFromScreen(const QImage &picture, LinearFrame &frame)
{
    const QImage rgb = picture.format() == QImage::Format_RGB32 || picture.format() == QImage::Format_ARGB32
                           ? picture
                           : picture.convertToFormat(QImage::Format_RGB32);
    frame.width = rgb.width();
    frame.height = rgb.height();
    frame.whiteLevel = 1;
    frame.electronsPerUnit = 0;
    frame.samples.resize(std::size_t(frame.width) * std::size_t(frame.height));
    const float *table = linearTable().data();
    for (int y = 0; y < frame.height; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        float *out = frame.samples.data() + std::size_t(y) * std::size_t(frame.width);
        for (int x = 0; x < frame.width; ++x) {
            const int r = qRed(line[x]), g = qGreen(line[x]), b = qBlue(line[x]);
            out[x] = std::max({r, g, b}) == 255 ? 1.0f : (table[r] + table[g] + table[b]) * (1.0f / 3);
        }
    }
}

int screenValueOf(double light)
{
    const auto &table = linearTable();
    const auto above = std::lower_bound(table.begin(), table.end(), float(light));
    if (above == table.end())
        return 255;
    if (above == table.begin())
        return 0;
    return int(above - table.begin()) - (light - *(above - 1) < *above - light ? 1 : 0);
}
