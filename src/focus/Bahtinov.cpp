#include "Bahtinov.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

namespace {
constexpr double kPi = std::numbers::pi;
constexpr double kDegree = kPi / 180;
constexpr int kSmallestSide = 24;      // pixels; less cannot show three spikes apart
constexpr int kCoarseSide = 64;        // the angle search runs on a picture binned to this
constexpr int kAngleBins = 180;        // directions of the Hough transform, over half a turn
constexpr double kStarSigmas = 8;      // the star's 3 x 3 mean above the sky, in its noise
constexpr double kSpikeSigmas = 10;    // a spike's Hough peak above the median, in its spread
constexpr double kFaintestSpike = 0.35; // of the strongest spike's light; less is the strong ones' fringe
constexpr double kClosestSpikes = 4 * kDegree;
constexpr double kNarrowestMask = 12 * kDegree; // between the outer spikes
constexpr double kWidestMask = 60 * kDegree;
constexpr double kProfileStep = 0.25;  // pixels, of the cross profiles
constexpr int kRefinements = 2;
constexpr int kSegments = 12;          // along a spike, each with its own sky and height

double cross(QPointF a, QPointF b)
{
    return a.x() * b.y() - a.y() * b.x();
}

// Median and the noise from the median absolute deviation; reorders values.
void robustLevel(std::vector<float> &values, double &median, double &noise)
{
    const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    median = *middle;
    for (float &value : values)
        value = float(std::abs(value - median));
    std::nth_element(values.begin(), middle, values.end());
    noise = 1.4826 * *middle;
}

// The picture binned to at most kCoarseSide, less the sky.
struct Coarse {
    int bin = 1;
    int width = 0;
    int height = 0;
    std::vector<float> light;
    float at(int x, int y) const { return light[std::size_t(y * width + x)]; }
    QPointF toPicture(QPointF p) const { return p * bin + QPointF(bin - 1, bin - 1) / 2; }
};

Coarse binned(const LinearFrame &picture, double sky)
{
    Coarse coarse;
    coarse.bin = (std::max(picture.width, picture.height) + kCoarseSide - 1) / kCoarseSide;
    coarse.width = picture.width / coarse.bin;
    coarse.height = picture.height / coarse.bin;
    coarse.light.assign(std::size_t(coarse.width * coarse.height), 0.0f);
    const float share = 1.0f / float(coarse.bin * coarse.bin);
    for (int y = 0; y < coarse.height * coarse.bin; ++y)
        for (int x = 0; x < coarse.width * coarse.bin; ++x)
            coarse.light[std::size_t((y / coarse.bin) * coarse.width + x / coarse.bin)] +=
                (picture.at(x, y) - float(sky)) * share;
    return coarse;
}

// The brightest 3 x 3 mean of the coarse picture and where it is.
float brightestSpot(const Coarse &coarse, QPoint &spot)
{
    float best = -1e30f;
    for (int y = 1; y + 1 < coarse.height; ++y) {
        for (int x = 1; x + 1 < coarse.width; ++x) {
            float sum = 0;
            for (int j = -1; j <= 1; ++j)
                for (int i = -1; i <= 1; ++i)
                    sum += coarse.at(x + i, y + j);
            if (sum > best) {
                best = sum;
                spot = QPoint(x, y);
            }
        }
    }
    return best / 9;
}

// How far the star's own glow reaches, in coarse pixels: the first ring
// round it whose median (which the few spikes crossing it do not move)
// falls to the noise.
int glowRadius(const Coarse &coarse, QPoint star, double noise)
{
    const int widest = std::min(coarse.width, coarse.height) / 4;
    std::vector<float> ring;
    for (int radius = 1; radius < widest; ++radius) {
        ring.clear();
        for (int y = std::max(0, star.y() - radius); y <= std::min(coarse.height - 1, star.y() + radius); ++y)
            for (int x = std::max(0, star.x() - radius); x <= std::min(coarse.width - 1, star.x() + radius); ++x)
                if (int(std::lround(std::hypot(x - star.x(), y - star.y()))) == radius)
                    ring.push_back(coarse.at(x, y));
        if (ring.empty())
            break;
        const auto middle = ring.begin() + std::ptrdiff_t(ring.size() / 2);
        std::nth_element(ring.begin(), middle, ring.end());
        if (*middle < 2 * noise)
            return radius;
    }
    return widest;
}

// A spike's cross profile in segments along it: per segment and bin
// across, the pixels' light and their place along the spike.
struct Strip {
    int segments = 0;
    int bins = 0;
    double halfWidth = 0;
    double start = 0;  // along the spike, where segment 0 begins
    double segmentLength = 0;
    std::vector<double> light, across, along; // sums over the cell's pixels
    std::vector<int> count;

    void reset(int segmentCount, double half, double from, double to)
    {
        segments = segmentCount;
        halfWidth = half;
        bins = int(std::ceil(2 * half / kProfileStep));
        start = from;
        segmentLength = std::max(to - from, 1.0) / segments;
        const auto cells = std::size_t(segments * bins);
        light.assign(cells, 0.0);
        across.assign(cells, 0.0);
        along.assign(cells, 0.0);
        count.assign(cells, 0);
    }
    void add(double t, double s, float value)
    {
        const int segment = std::clamp(int((t - start) / segmentLength), 0, segments - 1);
        const int bin = std::clamp(int((s + halfWidth) / kProfileStep), 0, bins - 1);
        const auto cell = std::size_t(segment * bins + bin);
        light[cell] += value;
        across[cell] += s;
        along[cell] += t;
        ++count[cell];
    }
};

// Solves the n x n system a x = b (a row by row) in place, by elimination
// with partial pivoting; the answer replaces b.
bool solve(std::vector<double> &a, std::vector<double> &b, int n)
{
    const auto at = [&](int row, int column) -> double & { return a[std::size_t(row * n + column)]; };
    for (int column = 0; column < n; ++column) {
        int pivot = column;
        for (int row = column + 1; row < n; ++row)
            if (std::abs(at(row, column)) > std::abs(at(pivot, column)))
                pivot = row;
        if (!(std::abs(at(pivot, column)) > 1e-300))
            return false;
        if (pivot != column) {
            for (int k = 0; k < n; ++k)
                std::swap(at(pivot, k), at(column, k));
            std::swap(b[std::size_t(pivot)], b[std::size_t(column)]);
        }
        for (int row = column + 1; row < n; ++row) {
            const double factor = at(row, column) / at(column, column);
            if (factor == 0)
                continue;
            for (int k = column; k < n; ++k)
                at(row, k) -= factor * at(column, k);
            b[std::size_t(row)] -= factor * b[std::size_t(column)];
        }
    }
    for (int row = n - 1; row >= 0; --row) {
        for (int k = row + 1; k < n; ++k)
            b[std::size_t(row)] -= at(row, k) * b[std::size_t(k)];
        b[std::size_t(row)] /= at(row, row);
    }
    return true;
}

// The spike as one straight line through all segments (across = centre +
// slope * along), one Gaussian width, and each segment's own sky and
// height, so that a spike that fades along its length and segments that
// lose pixels to the other spikes do not pull the line.
struct StripFit {
    bool ok = false;
    double centre = 0;
    double slope = 0;
    double sigma = 0;
    double height = 0; // the segments' mean
};

StripFit fitStrip(const Strip &strip, double sigma)
{
    struct Point {
        int segment; // among the segments used
        double s, t, light, weight;
    };
    std::vector<Point> points;
    std::vector<double> skies, heights;
    for (int k = 0; k < strip.segments; ++k) {
        const std::size_t first = points.size();
        double lowest = 1e30, highest = -1e30;
        int below = 0, middle = 0, above = 0;
        for (int j = 0; j < strip.bins; ++j) {
            const auto cell = std::size_t(k * strip.bins + j);
            const int count = strip.count[cell];
            if (count == 0)
                continue;
            const double mean = strip.light[cell] / count;
            const double s = strip.across[cell] / count;
            points.push_back({int(skies.size()), s, strip.along[cell] / count, mean, double(count)});
            lowest = std::min(lowest, mean);
            highest = std::max(highest, mean);
            below += s < -2 * sigma;
            middle += std::abs(s) < sigma;
            above += s > 2 * sigma;
        }
        // A segment must show the spike's middle and its both sides, or it
        // cannot tell its own sky and height from the line's place.
        if (points.size() - first < 8 || below == 0 || middle < 2 || above == 0) {
            points.resize(first);
            continue;
        }
        skies.push_back(lowest);
        heights.push_back(highest - lowest);
    }
    const int used = int(skies.size());
    if (used < 2)
        return {};

    // Parameters: centre, slope, sigma, then each segment's height and sky.
    const int n = 3 + 2 * used;
    std::vector<double> p(static_cast<std::size_t>(n));
    p[0] = 0;
    p[1] = 0;
    p[2] = sigma;
    for (int k = 0; k < used; ++k) {
        p[std::size_t(3 + 2 * k)] = heights[std::size_t(k)];
        p[std::size_t(4 + 2 * k)] = skies[std::size_t(k)];
    }
    const auto misfit = [&](const std::vector<double> &q) {
        double total = 0;
        for (const Point &point : points) {
            const double d = point.s - q[0] - q[1] * point.t;
            const double model = q[std::size_t(4 + 2 * point.segment)] +
                                 q[std::size_t(3 + 2 * point.segment)] * std::exp(-d * d / (2 * q[2] * q[2]));
            total += point.weight * (point.light - model) * (point.light - model);
        }
        return total;
    };
    double current = misfit(p);
    double damping = 1e-3;
    std::vector<double> normal(static_cast<std::size_t>(n * n)), gradient(static_cast<std::size_t>(n));
    std::vector<double> damped, shift, trial;
    for (int step = 0; step < 50; ++step) {
        std::fill(normal.begin(), normal.end(), 0.0);
        std::fill(gradient.begin(), gradient.end(), 0.0);
        for (const Point &point : points) {
            const double d = point.s - p[0] - p[1] * point.t;
            const double g = std::exp(-d * d / (2 * p[2] * p[2]));
            const double height = p[std::size_t(3 + 2 * point.segment)];
            const double residual = point.light - (p[std::size_t(4 + 2 * point.segment)] + height * g);
            const double dCentre = height * g * d / (p[2] * p[2]);
            // Only five parameters touch a point.
            const int index[5] = {0, 1, 2, 3 + 2 * point.segment, 4 + 2 * point.segment};
            const double value[5] = {dCentre, dCentre * point.t, dCentre * d / p[2], g, 1};
            for (int a = 0; a < 5; ++a) {
                gradient[std::size_t(index[a])] += point.weight * value[a] * residual;
                for (int b = 0; b < 5; ++b)
                    normal[std::size_t(index[a] * n + index[b])] += point.weight * value[a] * value[b];
            }
        }
        bool improved = false;
        bool settled = false;
        while (!improved && damping < 1e8) {
            damped = normal;
            for (int a = 0; a < n; ++a)
                damped[std::size_t(a * n + a)] *= 1 + damping;
            shift = gradient;
            if (!solve(damped, shift, n))
                return {};
            trial = p;
            for (int a = 0; a < n; ++a)
                trial[std::size_t(a)] += shift[std::size_t(a)];
            const double next = trial[2] > 0.1 ? misfit(trial) : 2 * current + 1;
            if (next <= current) {
                settled = current - next <= 1e-12 * current ||
                          (std::abs(shift[0]) < 1e-5 && std::abs(shift[1]) < 1e-7);
                p = trial;
                current = next;
                damping = std::max(damping / 10, 1e-9);
                improved = true;
            } else {
                damping *= 10;
            }
        }
        if (!improved || settled)
            break;
    }
    StripFit fit;
    fit.centre = p[0];
    fit.slope = p[1];
    fit.sigma = p[2];
    for (int k = 0; k < used; ++k)
        fit.height += p[std::size_t(3 + 2 * k)] / used;
    fit.ok = std::isfinite(fit.centre) && std::abs(fit.centre) < strip.halfWidth && fit.sigma > 0.3 &&
             fit.sigma < strip.halfWidth && fit.height > 0 && std::abs(fit.slope) < 0.2;
    return fit;
}

// A spike while it is measured: in the form n . p = offset.
struct Line {
    double angle = 0;
    double offset = 0;
    double sigma = 2;
    double height = 0;
    QPointF direction() const { return {std::cos(angle), std::sin(angle)}; }
    QPointF normal() const { return {-std::sin(angle), std::cos(angle)}; }
    double across(QPointF p) const { return QPointF::dotProduct(normal(), p) - offset; }
};

// Calls visit(x, y, across) for each pixel whose centre lies less than
// half a width from the line.
template <typename Visit>
void forEachPixelNear(const LinearFrame &picture, const Line &line, double halfWidth, Visit visit)
{
    const double sine = std::sin(line.angle), cosine = std::cos(line.angle);
    for (int y = 0; y < picture.height; ++y) {
        // -sine x + cosine y - offset lies within the half width.
        int left = 0, right = picture.width - 1;
        if (std::abs(sine) > 1e-9) {
            const double a = (cosine * y - line.offset - halfWidth) / sine;
            const double b = (cosine * y - line.offset + halfWidth) / sine;
            left = int(std::clamp(std::ceil(std::min(a, b)), 0.0, double(picture.width)));
            right = int(std::clamp(std::floor(std::max(a, b)), -1.0, picture.width - 1.0));
        } else if (std::abs(cosine * y - line.offset) >= halfWidth) {
            continue;
        }
        for (int x = left; x <= right; ++x) {
            const double s = -sine * x + cosine * y - line.offset;
            if (std::abs(s) < halfWidth)
                visit(x, y, s);
        }
    }
}

// The spikes on the coarse picture: a Hough transform of the lines that
// pass near the star (their light summed, over the pixels that stand out
// of the noise, outside the star's glow), less what every direction shows
// alike (a round glow), and its strongest peaks at least kClosestSpikes
// apart. Offsets are in coarse pixels from the star, strongest first.
struct CoarseLine {
    double angle;
    double offset;
};

std::vector<CoarseLine> houghLines(const Coarse &coarse, QPoint star, int glow, double noise)
{
    constexpr double kOffsetStep = 0.5; // coarse pixels
    const double reach = glow + 4;
    const int offsetBins = int(std::ceil(2 * reach / kOffsetStep));
    std::vector<double> sines(kAngleBins), cosines(kAngleBins);
    for (int k = 0; k < kAngleBins; ++k) {
        sines[std::size_t(k)] = std::sin(k * kPi / kAngleBins);
        cosines[std::size_t(k)] = std::cos(k * kPi / kAngleBins);
    }
    std::vector<double> votes(std::size_t(kAngleBins * offsetBins), 0.0);
    const auto cell = [&](int angle, int offset) -> double & {
        return votes[std::size_t(angle * offsetBins + offset)];
    };
    for (int y = 0; y < coarse.height; ++y) {
        for (int x = 0; x < coarse.width; ++x) {
            const double dx = x - star.x(), dy = y - star.y();
            if (coarse.at(x, y) < 2.5 * noise || dx * dx + dy * dy < glow * glow)
                continue;
            const double light = coarse.at(x, y);
            for (int k = 0; k < kAngleBins; ++k) {
                // Shared between the two nearest offsets.
                const double place = (-sines[std::size_t(k)] * dx + cosines[std::size_t(k)] * dy + reach) /
                                         kOffsetStep - 0.5;
                const int low = int(std::floor(place));
                if (low >= 0 && low + 1 < offsetBins) {
                    const double high = place - low;
                    cell(k, low) += (1 - high) * light;
                    cell(k, low + 1) += high * light;
                }
            }
        }
    }
    // Each offset less its median over the directions.
    std::vector<double> flattened(votes.size()), column(kAngleBins);
    for (int j = 0; j < offsetBins; ++j) {
        for (int k = 0; k < kAngleBins; ++k) {
            flattened[std::size_t(k * offsetBins + j)] = cell(k, j);
            column[std::size_t(k)] = cell(k, j);
        }
        std::nth_element(column.begin(), column.begin() + kAngleBins / 2, column.end());
        for (int k = 0; k < kAngleBins; ++k)
            flattened[std::size_t(k * offsetBins + j)] -= column[kAngleBins / 2];
    }
    // Every few cells tell the spread as well as all.
    std::vector<float> spread;
    for (std::size_t i = 0; i < flattened.size(); i += 3)
        spread.push_back(float(flattened[i]));
    double level = 0, scatter = 0;
    robustLevel(spread, level, scatter);
    scatter = std::max(scatter, 3 * noise);

    std::vector<CoarseLine> lines;
    double strongest = 0;
    std::vector<bool> taken(kAngleBins, false);
    const int apart = int(std::ceil(kClosestSpikes / kPi * kAngleBins));
    while (lines.size() < 3) {
        int bestAngle = -1, bestOffset = 0;
        double best = -1e30;
        for (int k = 0; k < kAngleBins; ++k) {
            if (taken[std::size_t(k)])
                continue;
            for (int j = 0; j < offsetBins; ++j) {
                if (flattened[std::size_t(k * offsetBins + j)] > best) {
                    best = flattened[std::size_t(k * offsetBins + j)];
                    bestAngle = k;
                    bestOffset = j;
                }
            }
        }
        if (bestAngle < 0 || (best - level) / scatter < kSpikeSigmas ||
            (!lines.empty() && best - level < kFaintestSpike * strongest))
            break;
        if (lines.empty())
            strongest = best - level;
        // The peak's top between cells, from its neighbours either way
        // (round the half turn, a line's offset changes sign).
        const auto valueAt = [&](int k, int j) {
            if (k < 0 || k >= kAngleBins) {
                k = (k + kAngleBins) % kAngleBins;
                j = offsetBins - 1 - j;
            }
            return flattened[std::size_t(k * offsetBins + std::clamp(j, 0, offsetBins - 1))];
        };
        const auto vertex = [](double before, double here, double after) {
            const double curvature = before - 2 * here + after;
            return curvature < 0 ? std::clamp(0.5 * (before - after) / curvature, -0.5, 0.5) : 0.0;
        };
        const double angleShift = vertex(valueAt(bestAngle - 1, bestOffset), best, valueAt(bestAngle + 1, bestOffset));
        const double offsetShift = vertex(valueAt(bestAngle, bestOffset - 1), best, valueAt(bestAngle, bestOffset + 1));
        lines.push_back({(bestAngle + angleShift) * kPi / kAngleBins,
                         (bestOffset + offsetShift + 0.5) * kOffsetStep - reach});
        for (int d = -apart; d <= apart; ++d)
            taken[std::size_t((bestAngle + d + kAngleBins) % kAngleBins)] = true;
    }
    return lines;
}

// Where the line runs inside the picture: from and to, along its
// direction from the foot.
std::optional<std::pair<double, double>> insidePicture(const LinearFrame &picture, QPointF foot, QPointF along)
{
    double from = -1e30, to = 1e30;
    const double lows[2] = {-0.5 - foot.x(), -0.5 - foot.y()};
    const double highs[2] = {picture.width - 0.5 - foot.x(), picture.height - 0.5 - foot.y()};
    const double steps[2] = {along.x(), along.y()};
    for (int axis = 0; axis < 2; ++axis) {
        if (std::abs(steps[axis]) < 1e-12) {
            if (lows[axis] > 0 || highs[axis] < 0)
                return std::nullopt;
            continue;
        }
        const double a = lows[axis] / steps[axis], b = highs[axis] / steps[axis];
        from = std::max(from, std::min(a, b));
        to = std::min(to, std::max(a, b));
    }
    if (from >= to)
        return std::nullopt;
    return std::make_pair(from, to);
}

// One round of refinement of a spike: its cross profile in segments along
// it, leaving out the star's glow and the pixels near the other spikes,
// fitted as one straight line.
bool refine(const LinearFrame &picture, Line &line, const Line &otherA, const Line &otherB,
            QPointF centre, QPointF star, double glow)
{
    const double halfWidth = std::max(4.0, 4 * line.sigma);
    // The other spikes' normals, worked out once for all the pixels.
    const QPointF normalA = otherA.normal(), normalB = otherB.normal();
    const double clearA = 3 * otherA.sigma + 0.5, clearB = 3 * otherB.sigma + 0.5;
    const auto clearOf = [&](QPointF p) {
        return std::abs(QPointF::dotProduct(normalA, p) - otherA.offset) >= clearA &&
               std::abs(QPointF::dotProduct(normalB, p) - otherB.offset) >= clearB;
    };
    const QPointF foot = centre - line.across(centre) * line.normal();
    const QPointF along = line.direction();
    const auto span = insidePicture(picture, foot, along);
    if (!span)
        return false;
    Strip strip;
    strip.reset(kSegments, halfWidth, span->first, span->second);
    forEachPixelNear(picture, line, halfWidth, [&](int x, int y, double s) {
        const QPointF p(x, y);
        const QPointF fromStar = p - star;
        if (QPointF::dotProduct(fromStar, fromStar) < glow * glow || !clearOf(p))
            return;
        strip.add(QPointF::dotProduct(p - foot, along), s, picture.at(x, y));
    });
    const StripFit fit = fitStrip(strip, line.sigma);
    if (!fit.ok)
        return false;
    // The line moved to the fitted place at the foot and turned by the
    // fitted slope.
    const QPointF moved = foot + fit.centre * line.normal();
    line.angle += std::atan(fit.slope);
    line.offset = QPointF::dotProduct(line.normal(), moved);
    line.sigma = fit.sigma;
    line.height = fit.height;
    return true;
}

std::optional<QPointF> intersection(const Line &a, const Line &b)
{
    const double determinant = cross(a.normal(), b.normal());
    if (std::abs(determinant) < 1e-9)
        return std::nullopt;
    // n_a . p = offset_a and n_b . p = offset_b.
    const QPointF na = a.normal(), nb = b.normal();
    return QPointF((a.offset * nb.y() - b.offset * na.y()) / determinant,
                   (na.x() * b.offset - nb.x() * a.offset) / determinant);
}

// The same line with its angle brought into [from, from + pi).
Line normalised(Line line, double from)
{
    while (line.angle < from) {
        line.angle += kPi;
        line.offset = -line.offset;
    }
    while (line.angle >= from + kPi) {
        line.angle -= kPi;
        line.offset = -line.offset;
    }
    return line;
}

BahtinovMeasurement failure(const char *problem)
{
    BahtinovMeasurement measurement;
    measurement.problem = QString::fromUtf8(problem);
    return measurement;
}
} // namespace

QPointF BahtinovSpike::direction() const
{
    return {std::cos(angle), std::sin(angle)};
}

QPointF BahtinovSpike::normal() const
{
    return {-std::sin(angle), std::cos(angle)};
}

BahtinovMeasurement measureBahtinov(const LinearFrame &picture)
{
    if (picture.width < kSmallestSide || picture.height < kSmallestSide ||
        picture.samples.size() != std::size_t(picture.width) * std::size_t(picture.height))
        return failure("The square is too small for a Bahtinov pattern");

    // The sky: a Bahtinov pattern's spikes and star cover a small part of
    // the square, so the median of every few pixels is the sky.
    std::vector<float> samples;
    samples.reserve(picture.samples.size() / 7 + 1);
    for (std::size_t i = 0; i < picture.samples.size(); i += 7)
        samples.push_back(picture.samples[i]);
    double sky = 0, noise = 0;
    robustLevel(samples, sky, noise);
    noise = std::max(noise, 2e-4); // an empty black sky still has its steps of light

    const Coarse coarse = binned(picture, sky);
    const double coarseNoise = noise / coarse.bin;
    QPoint spot;
    const double spotLevel = brightestSpot(coarse, spot);
    if (spotLevel < kStarSigmas * coarseNoise / 3)
        return failure("No star round the pointer");
    const int glow = glowRadius(coarse, spot, coarseNoise);
    const std::vector<CoarseLine> peaks = houghLines(coarse, spot, glow, coarseNoise);
    if (peaks.empty())
        return failure("A star without spikes: no Bahtinov mask pattern");
    if (peaks.size() < 3)
        return failure(peaks.size() == 1 ? "Only one spike: no Bahtinov mask pattern"
                                         : "Only two spikes: no Bahtinov mask pattern");

    // The middle spike lies between the other two, on the narrow side.
    CoarseLine found[3] = {peaks[0], peaks[1], peaks[2]};
    std::sort(found, found + 3, [](const CoarseLine &a, const CoarseLine &b) { return a.angle < b.angle; });
    const double angles[3] = {found[0].angle, found[1].angle, found[2].angle};
    const double gaps[3] = {angles[1] - angles[0], angles[2] - angles[1], kPi - (angles[2] - angles[0])};
    const int widest = int(std::max_element(gaps, gaps + 3) - gaps);
    // The widest gap runs between the outer two: from angles[0] to
    // angles[1] leaves angles[2] in the middle, and so on round.
    const int middleIndex = (widest + 2) % 3;
    const double mask = kPi - gaps[widest];
    const double sideA = gaps[(widest + 1) % 3], sideB = gaps[(widest + 2) % 3];
    if (mask < kNarrowestMask || mask > kWidestMask || std::min(sideA, sideB) < kClosestSpikes)
        return failure("The spikes do not cross as a Bahtinov mask's do");

    const QPointF star = coarse.toPicture(QPointF(spot));
    const double glowPixels = (glow + 1) * coarse.bin;
    Line lines[3];
    const int order[3] = {(middleIndex + 1) % 3, middleIndex, (middleIndex + 2) % 3};
    for (int i = 0; i < 3; ++i) {
        lines[i].angle = found[order[i]].angle;
        lines[i].offset = QPointF::dotProduct(lines[i].normal(), star) + found[order[i]].offset * coarse.bin;
        lines[i].sigma = 1.5; // a first guess; the first round's wide strip finds it
    }

    QPointF centre = star;
    for (int round = 0; round < kRefinements; ++round) {
        for (int i = 0; i < 3; ++i) {
            if (!refine(picture, lines[i], lines[(i + 1) % 3], lines[(i + 2) % 3], centre, star, glowPixels))
                return failure("The spikes are too faint or too blurred to measure");
        }
        const std::optional<QPointF> crossing = intersection(lines[0], lines[2]);
        if (!crossing)
            return failure("The spikes do not cross as a Bahtinov mask's do");
        centre = *crossing;
    }
    // The middle spike's direction from -pi/4 to 3pi/4, so that the side
    // is steady for level and upright patterns; the outer spikes within a
    // quarter turn of it, the one turned back from it first.
    lines[1] = normalised(lines[1], -kPi / 4);
    for (int i : {0, 2})
        lines[i] = normalised(lines[i], lines[1].angle - kPi / 2);
    if (lines[0].angle > lines[2].angle)
        std::swap(lines[0], lines[2]);

    BahtinovMeasurement measurement;
    measurement.found = true;
    measurement.crossing = centre;
    for (int i = 0; i < 3; ++i) {
        BahtinovSpike &spike = measurement.spikes[std::size_t(i)];
        spike.angle = lines[i].angle;
        spike.through = centre - lines[i].across(centre) * lines[i].normal();
        spike.sigma = lines[i].sigma;
        spike.height = lines[i].height;
    }
    measurement.focusError = -lines[1].across(centre);
    return measurement;
}

double focuserTravel(double errorMicrons, const Optics &optics, double maskAngle)
{
    // A half-disc's centroid lies 4/(3 pi) of the radius from the middle and
    // a quarter-disc's as far along each axis: defocus d moves the middle
    // spike by d D/f 2/(3 pi) one way and the outer spikes' crossing by
    // d D/f 2/(3 pi) (1 + tan(half the mask angle)) the other.
    const double spread = optics.apertureMm / optics.focalLengthMm * 2 / (3 * kPi) * (2 + std::tan(maskAngle / 2));
    return errorMicrons / spread;
}

double criticalFocusZone(const Optics &optics)
{
    constexpr double kWavelength = 0.55; // micrometres
    const double ratio = optics.focalLengthMm / optics.apertureMm;
    return 4.88 * kWavelength * ratio * ratio;
}
