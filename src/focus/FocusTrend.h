#pragma once

#include <array>
#include <vector>

// The last minute of measurements, the best HFD so far, and whether the
// focus has gone past it. Times are in seconds; HFDs in any one unit.
class FocusTrend {
public:
    struct Sample {
        double time = 0;
        bool star = false; // false: no star was found at that time
        double hfd = 0;
        int peak = 0;
    };

    static constexpr double kSpan = 60;         // seconds of samples kept
    static constexpr int kSmoothing = 5;        // samples in the running median
    static constexpr double kRiseMargin = 0.05; // above the best by this share counts as risen
    static constexpr double kRiseSeconds = 3;   // risen this long: past best focus
    static constexpr double kLostSeconds = 3;   // no star this long: the best is forgotten

    // Room for a minute at the refresh rate and more; the oldest samples
    // make way when it is full.
    explicit FocusTrend(int capacity = 1024);

    void addStar(double time, double hfd, int peak);
    void addNoStar(double time);

    // The samples of the last kSpan seconds, oldest first.
    int size() const { return count_; }
    int capacity() const { return int(ring_.size()); }
    const Sample &at(int index) const;
    double latestTime() const;

    // The lowest running median of the HFD since the star was found.
    bool hasBest() const { return hasBest_; }
    double bestHfd() const { return bestHfd_; }
    double bestTime() const { return bestTime_; }
    // The running median has stayed above the best for kRiseSeconds.
    bool pastBest() const { return pastBest_; }

private:
    void append(const Sample &sample);
    double smoothedHfd() const;

    std::vector<Sample> ring_;
    int first_ = 0;
    int count_ = 0;
    std::array<double, kSmoothing> recent_{};
    int recentCount_ = 0;
    int recentNext_ = 0;
    bool hasBest_ = false;
    double bestHfd_ = 0;
    double bestTime_ = 0;
    double lastStarTime_ = 0;
    double risingSince_ = 0;
    bool rising_ = false;
    bool pastBest_ = false;
};
