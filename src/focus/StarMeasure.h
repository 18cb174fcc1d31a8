#pragma once

#include <QPointF>

#include <vector>

class QImage;

// A picture as linear light: a screen picture with its sRGB curve undone, or
// a camera's linear data (16-bit or FITS) as it stands.
struct LinearFrame {
    int width = 0;
    int height = 0;
    std::vector<float> samples; // row after row, width * height of them
    double whiteLevel = 1;      // samples at or above it are clipped (saturated)
    double electronsPerUnit = 0; // the camera's gain where known; 0: worked out from the star

    float at(int x, int y) const { return samples[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
    bool isEmpty() const { return width <= 0 || height <= 0; }
};

// Why a measurement found no star.
enum class NoStarReason {
    None,      // a star was found
    NoPicture, // nothing to measure (no capture, or too small)
    TooFaint,  // nothing stands out of the sky's noise
    HotPixel,  // only single- or two-pixel spikes: hot pixels or cosmic rays
    Saturated, // so much of the star is clipped that its size means nothing
    TooLarge,  // the star and its sky do not fit in the largest square
    AtEdge,    // the star and its sky run off the picture's edge
    Crowded,   // another star's light lies inside this one's
};

// The reason in plain words, for the Focus Meter.
const char *noStarText(NoStarReason reason);

// One look at the star nearest a point. Lengths are in the frame's pixels;
// pixel (x, y) has its centre at (x, y). Light is in the frame's units.
struct StarMeasurement {
    bool found = false;            // a star stands out of the sky; the numbers below hold only then
    NoStarReason reason = NoStarReason::NoPicture;
    QPointF centre;                // sub-pixel centroid
    double hfd = 0;                // half-flux diameter
    double fwhm = 0;               // from a Moffat fit; 0 for a donut (dark in its middle)
    double flux = 0;               // the star's light above the sky, summed
    double snr = 0;                // flux over its noise: the star's shot noise, the sky's and the profile fit's
    double peak = 0;               // the brightest sample of the star
    int saturated = 0;             // the star's samples at the white level
    double sky = 0;                // the sky's level round the star
    double apertureRadius = 0;     // the star's light is summed within this radius
    double skyOuterRadius = 0;     // the sky's annulus runs from beyond the aperture to here
    int neededSide = 0;            // the square round the point that the measurement used or wanted
};

inline constexpr int kSmallestStarSquare = 48;  // pixels
inline constexpr int kLargestStarSquare = 256;  // pixels

// Finds and measures the star nearest the point at: in a square round it,
// grown from the smallest until the sky annulus round the star is clear of
// its light, up to the largest. Single- and two-pixel spikes are removed
// first. A frame of fewer than 3 x 3 samples has no star.
StarMeasurement measureStar(const LinearFrame &frame, QPointF at);

// A screen picture as linear light: each pixel the mean of its channels'
// light after the sRGB curve is undone; a pixel with a channel at 255 is
// clipped. Reuses frame's storage.
void linearFromScreen(const QImage &picture, LinearFrame &frame);

// The screen value (0-255) that shows this linear light (0-1).
int screenValueOf(double light);
