/*
 * Keeps timed samples in a ring trimmed to the last kSpan seconds, beside a window of the last
 * kSmoothing star HFDs whose median sets the best and the rising state; a sample without a star
 * empties that window.
 */
#include "FocusTrend.h"

#include <algorithm>

namespace {
// A running median needs a few samples before one low reading can be the best.
constexpr int kFewestForBest = 3;
} // namespace

// At least one slot, so the modulo in at and append never divides by zero.
FocusTrend::FocusTrend(int capacity) : ring_(std::size_t(std::max(capacity, 1))) {}

const FocusTrend::Sample &FocusTrend::at(int index) const
{
    return ring_[std::size_t((first_ + index) % int(ring_.size()))];
}

double FocusTrend::latestTime() const
{
    return count_ > 0 ? at(count_ - 1).time : 0;
}

void FocusTrend::append(const Sample &sample)
{
    const int capacity = int(ring_.size());
    if (count_ == capacity) {
        first_ = (first_ + 1) % capacity;
        --count_;
    }
    ring_[std::size_t((first_ + count_) % capacity)] = sample;
    ++count_;
    // Trims from the oldest end every sample more than kSpan older than the new one.
    while (count_ > 0 && at(0).time < sample.time - kSpan) {
        first_ = (first_ + 1) % capacity;
        --count_;
    }
}

double FocusTrend::smoothedHfd() const
{
    std::array<double, kSmoothing> sorted = recent_;
    // Only the first recentCount_ slots hold values, because the count and the write position are
    // reset together.
    const auto end = sorted.begin() + recentCount_;
    const auto middle = sorted.begin() + recentCount_ / 2;
    std::nth_element(sorted.begin(), middle, end);
    return *middle;
}

void FocusTrend::addStar(double time, double hfd, int peak)
{
    append({time, true, hfd, peak});
    lastStarTime_ = time;
    recent_[std::size_t(recentNext_)] = hfd;
    recentNext_ = (recentNext_ + 1) % kSmoothing;
    recentCount_ = std::min(recentCount_ + 1, kSmoothing);
    if (recentCount_ < kFewestForBest)
        return;

    const double smoothed = smoothedHfd();
    // The best is updated before the rise test, so a new best never counts as risen; with a best
    // of 4.0, a median above 4.2 starts the kRiseSeconds timer.
    if (!hasBest_ || smoothed < bestHfd_) {
        hasBest_ = true;
        bestHfd_ = smoothed;
        bestTime_ = time;
    }
    if (smoothed > bestHfd_ * (1 + kRiseMargin)) {
        if (!rising_)
            risingSince_ = time;
        rising_ = true;
    } else {
        rising_ = false;
    }
    pastBest_ = rising_ && time - risingSince_ >= kRiseSeconds;
}

void FocusTrend::addNoStar(double time)
{
    append({time, false, 0, 0});
    recentCount_ = 0;
    recentNext_ = 0;
    rising_ = false;
    pastBest_ = false;
    // Long enough without a star, and the next one is likely another star.
    if (time - lastStarTime_ >= kLostSeconds)
        hasBest_ = false;
}
