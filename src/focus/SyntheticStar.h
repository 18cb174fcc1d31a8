#pragma once

#include <QImage>
#include <QPointF>
#include <QSize>

// A star of known profile as a screen shows it: linear light, noise added,
// through the sRGB transfer curve into 8-bit grey.
struct SyntheticStar {
    QPointF centre;         // pixels; pixel (x, y) has its centre at (x, y)
    double sigma = 2;       // Gaussian width in pixels; a donut's ring has this cross-section
    double ringRadius = 0;  // above 0: a defocused ring ("donut") of this radius
    double amplitude = 0.5; // linear light of the brightest point above the sky
    double sky = 0.02;      // linear light of the sky
    double noise = 0;       // standard deviation of the Gaussian noise, linear light
};

// Each pixel shows the profile's mean over its square; light above 1
// saturates. The same seed gives the same noise.
QImage renderSyntheticStar(QSize size, const SyntheticStar &star, quint32 seed = 1);

// The half-flux diameter of the star's continuous profile, in pixels.
double trueHfd(const SyntheticStar &star);
