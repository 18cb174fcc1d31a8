/*
 * Converts real screen values to saturated integers and usable pixel ratios, with fixed answers
 * for NaN and non-positive ratios.
 */
#include "ScreenUnits.h"

#include <cmath>
#include <limits>

int ToInt(double value)
{
    if (std::isnan(value))
        return 0;
    constexpr double lowest = std::numeric_limits<int>::min();
    constexpr double highest = std::numeric_limits<int>::max();
    // Compared as doubles, so 3e9 gives INT_MAX rather than an out-of-range cast.
    if (value <= lowest)
        return std::numeric_limits<int>::min();
    if (value >= highest)
        return std::numeric_limits<int>::max();
    return static_cast<int>(value);
}

double usablePixelsPerPoint(double ratio)
{
    return ratio > 0 && std::isfinite(ratio) ? ratio : 1.0;
}
