#pragma once

#include <QImage>
#include <QPointF>
#include <QSize>

#include <vector>

// A star of known profile as a camera records it and a screen shows it:
// linear light, noise added, then through the sRGB transfer curve into 8-bit
// grey, or straight into 16-bit linear data.
struct SyntheticStar {
    QPointF centre;         // pixels; pixel (x, y) has its centre at (x, y)
    double sigma = 2;       // Gaussian width in pixels; a donut's ring has this cross-section
    double beta = 0;        // above 1: a Moffat profile of this beta, with the FWHM of the Gaussian
    double ringRadius = 0;  // above 0: a defocused ring ("donut") of this radius
    double amplitude = 0.5; // linear light of the brightest point above the sky
    double sky = 0.02;      // linear light of the sky
    double noise = 0;       // standard deviation of the sky's Gaussian noise, linear light
    double electrons = 0;   // above 0: the star's light carries shot noise, this many electrons to 1.0
};

// The star's linear light, pixel by pixel, row after row: each pixel the
// profile's mean over its square, noise added. The same seed gives the same
// noise.
std::vector<double> renderSyntheticLight(QSize size, const SyntheticStar &star, quint32 seed = 1);

// That light as a screen shows it (light above 1 saturates).
QImage renderSyntheticStar(QSize size, const SyntheticStar &star, quint32 seed = 1);

// The light encoded as the sRGB screen values (0-255) of a grey picture.
QImage screenPicture(QSize size, const std::vector<double> &light);

// The half-flux diameter of the star's continuous profile, in pixels.
double trueHfd(const SyntheticStar &star);
// Its full width at half maximum (the ring's cross-section for a donut).
double trueFwhm(const SyntheticStar &star);
