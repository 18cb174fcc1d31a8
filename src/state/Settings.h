#pragma once

#include <QString>

// The second settings file, "glintwell.ini" beside the preferences file,
// read and written through QSettings: everything the four-line preferences
// file does not hold.

// Its path; empty when there is no config folder.
QString settingsFilePath();

// The telescope and camera, from the [optics] group, where the user has
// given them. Lengths on the camera's sensor become angles on the sky.
struct Optics {
    double apertureMm = 0;     // aperture
    double focalLengthMm = 0;  // focal_length
    double pixelSizeUm = 0;    // pixel_size: of the camera's sensor
    bool known() const { return focalLengthMm > 0 && pixelSizeUm > 0; }
    // The focal ratio too, which the Bahtinov mask's focuser travel needs.
    bool knownWithAperture() const { return known() && apertureMm > 0; }
    // The sky's angle that one camera pixel spans.
    double arcsecondsPerPixel() const { return 206.264806 * pixelSizeUm / focalLengthMm; }
};
Optics readOptics();
// As the Focus Meter's fields give them; 0 for one not given.
void writeOptics(const Optics &optics);

// The Focus Meter's mode ([focus] mode): the star, unless the user chose the
// Bahtinov mask.
bool readBahtinovMode();
void writeBahtinovMode(bool on);

// View > Precise Tracking: off unless the user turned it on.
bool readPreciseTracking();
void writePreciseTracking(bool on);
