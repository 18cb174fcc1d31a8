#pragma once

#include "Platform.h"

#include <QString>

#include <memory>

// Picks the platform for the desktop session the program runs in. Glintwell
// reads the screen, the global pointer and the keyboard, which only an X11
// session allows an ordinary program to do.

// Call before the QApplication exists: makes Qt use its X11 backend and
// returns why that cannot work here, or an empty text.
QString prepareX11Session();

// Call once the QApplication exists: the X11 platform, or null with the
// reason in whyNot.
std::unique_ptr<Platform> createDesktopPlatform(QString *whyNot);

// The message shown when there is no usable X11 session.
QString needsX11Message(const QString &detail);
