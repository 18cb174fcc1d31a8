#pragma once

#include <QImage>
#include <QPointF>
#include <QSize>

// How the simulated star looks.
struct StarLook {
    double sigma = 2.0;  // width of the Gaussian profile, in pixels
    double peak = 255.0; // grey level at the centre, 0 to 255
    double noise = 0.0;  // standard deviation of the sky noise, in grey levels
};

// A black sky of the given size with one star whose centre lies at centre,
// in pixels. Pixel (x, y) shows the profile at (x, y), so a star at a whole
// pixel lights that pixel brightest and falls off alike on every side; a
// centre between pixels shares the light between them. The noise is
// Gaussian, the same for the same seed.
QImage renderStar(QSize size, QPointF centre, const StarLook &look, quint32 seed);
