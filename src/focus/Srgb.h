#pragma once

#include <cmath>

// The sRGB transfer curve undone: a screen value from 0 to 1 to linear light
// from 0 to 1. Screens, and the camera pictures on them, store light this way.
inline double srgbToLight(double encoded)
{
    return encoded <= 0.04045 ? encoded / 12.92 : std::pow((encoded + 0.055) / 1.055, 2.4);
}
