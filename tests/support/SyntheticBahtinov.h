#pragma once

#include "focus/LinearImage.h"

#include <QImage>
#include <QPointF>
#include <QSize>

#include <numbers>

// The pattern a Bahtinov mask makes of a star, with known truth: a star's
// core where the two outer spikes cross, and the middle spike between them
// moved sideways by the focus error. Each spike has a Gaussian cross
// profile and fades along its length.
struct SyntheticBahtinov {
    QPointF star;                                  // pixels; pixel (x, y) has its centre at (x, y)
    double angle = 0.3;                            // of the middle spike's direction, radians, any
    double maskAngle = 30 * std::numbers::pi / 180; // between the outer spikes
    double offset = 0;                             // the middle spike's shift along its normal, pixels
    double spikeSigma = 1.5;
    double spikeHeight = 0.15;                     // linear light above the sky, near the star
    double middleShare = 1;                        // the middle spike's height over the outer ones'
    double fade = 80;                              // pixels from the star to half the spike's light
    double coreSigma = 2;
    double coreHeight = 1.5;                       // above 1 the core saturates
    double sky = 0.02;
    double noise = 0.004;                          // standard deviation, linear light
};

// The pattern's light without noise; each pixel shows the profiles
// widened by the pixel's own square.
LinearFrame renderBahtinovLight(QSize size, const SyntheticBahtinov &pattern);
// As a screen shows it: noise added (the same seed, the same noise),
// through the sRGB curve into 8-bit grey.
QImage renderBahtinov(QSize size, const SyntheticBahtinov &pattern, quint32 seed = 1);
// With noise, still linear, as a camera's raw frame holds it.
LinearFrame addNoise(LinearFrame light, double noise, quint32 seed);

// The focus error that the measurement must report: the offset, signed
// along the normal of the middle spike's direction as measured (the
// pattern looks the same turned half a turn with the opposite offset).
double trueFocusError(const SyntheticBahtinov &pattern, double measuredMiddleAngle);
