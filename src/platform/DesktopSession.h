#pragma once

#include "Platform.h"

#include <QByteArray>
#include <QString>

#include <memory>

// Picks the platform for the desktop session the program runs in. Glintwell
// reads the screen, the global pointer and the keyboard, which only an X11
// session allows an ordinary program to do. Under Wayland, even with
// XWayland, the screen reads black and the keys of other programs stay
// hidden, so Glintwell refuses to start there rather than show a black view.
struct SessionCheck {
    QString problem;           // empty when Glintwell can work here
    QByteArray dialogPlatform; // the Qt platform that can show the problem, or empty
};

// Call before the QApplication exists.
SessionCheck checkDesktopSession();

// Says why Glintwell cannot run here, on standard error and, when the check
// names a platform for it, in a dialog; returns the exit status.
int refuseToRun(const SessionCheck &session, int argc, char **argv);

// The display this program shows on, named the same way for every program
// of the desktop session whatever its toolkit: one Glintwell runs per user
// and display. Empty when no display is set.
QString sessionDisplayName();

// Call once the QApplication exists (on the xcb platform): the X11
// platform, or null with the reason in whyNot.
std::unique_ptr<Platform> createDesktopPlatform(QString *whyNot);
