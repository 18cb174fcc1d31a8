#pragma once

#include "LinearImage.h"
#include "state/Settings.h"

#include <QPointF>
#include <QString>

#include <array>

// One diffraction spike: a straight line through the picture with a
// Gaussian cross profile. Lengths in the picture's pixels; pixel (x, y) has
// its centre at (x, y), y grows downwards.
struct BahtinovSpike {
    double angle = 0;  // of its direction from the x axis, radians (see below)
    QPointF through;   // a point on it, the one nearest the pattern's centre
    double sigma = 0;  // of its cross profile
    double height = 0; // of its cross profile above the sky, linear light

    QPointF direction() const;
    QPointF normal() const; // the direction turned a quarter clockwise on the screen
};

// What a Bahtinov mask makes of a star: two outer spikes crossing at a
// narrow angle and a middle spike between them, which passes through
// their crossing when the star is in focus.
struct BahtinovMeasurement {
    bool found = false;
    QString problem; // in plain words, when nothing was found
    // Outer, middle, outer. The middle spike's angle lies from -pi/4 to
    // 3pi/4; the outer ones lie within a quarter turn of it, the first
    // turned back from it, the last on from it.
    std::array<BahtinovSpike, 3> spikes;
    QPointF crossing; // of the outer spikes
    // The middle spike's distance from the crossing in pixels: positive
    // where it passes on the side its normal points to, which is below the
    // crossing for a level spike and to the left of it for an upright one.
    double focusError = 0;
};

// The side of the square a pattern is measured in, in device pixels: the
// spikes need their length to be told apart near the star.
inline constexpr int kBahtinovSquare = 256;

// Finds the three spikes round the brightest star of the picture (up to
// 256 pixels a side): first from a Hough transform of a binned copy, of the
// lines that pass near the star, then each one's place and angle to a
// fraction of a pixel from one straight line fitted through Gaussian fits of
// its cross profile in segments along it, clear of the other spikes and the
// star's glow. Says why in problem when there is no pattern.
BahtinovMeasurement measureBahtinov(const LinearFrame &picture);

// The focuser travel, in micrometres, that brings the middle spike onto the
// crossing from this error on the sensor (micrometres), for the angle
// between the outer spikes. Each half of the mask images the star where its
// light's centroid points when out of focus: the middle spike's half-disc
// and the outer spikes' quarter-discs sit on opposite sides of the spikes.
double focuserTravel(double errorMicrons, const Optics &optics, double maskAngle);
// The depth of the critical focus zone in micrometres, 4.88 lambda N^2 at
// 550 nm; focus is good within half of it either way.
double criticalFocusZone(const Optics &optics);
