#pragma once

#include "LinearImage.h"

#include <QString>

// A saved frame read as light. PNG, JPEG and TIFF through Qt's image
// readers: 16-bit pictures are taken as linear, as cameras write them, and
// 8-bit ones as sRGB, as the screen shows them. FITS through cfitsio, always
// linear: integers over their type's range, floating point over the
// frame's brightest value when it exceeds 1. Colour is the channels' mean.
// Rows stay in the order the file stores them: from the top for PNG, JPEG
// and TIFF, from the bottom (as FITS viewers show them) for FITS.
struct FrameFile {
    enum class Problem { None, NotFound, Unreadable };
    Problem problem = Problem::None;
    QString message; // what went wrong, in plain words
    LinearFrame light;
    bool linear = false; // the file held linear values (16-bit or FITS)
};

FrameFile loadFrameFile(const QString &path);
