#pragma once

#include "Platform.h"

#include <QByteArray>
#include <QString>

#include <memory>

// Picks the platform for the desktop session the program runs in. Glintwell
// reads the screen, the global pointer and the keyboard. An X11 session
// lets any program do so. A Wayland session does not, even through
// XWayland, where the screen reads black; there Glintwell works through the
// desktop portals (a screen cast with the pointer's position, pointer moves
// by the remote desktop portal, the desktop's global shortcuts), and refuses
// to start, naming what is missing, where the desktop lacks them.
struct SessionCheck {
    QString problem;           // empty when Glintwell can work here
    QByteArray dialogPlatform; // the Qt platform that can show the problem, or empty
    QByteArray qtPlatform;     // when there is no problem: the Qt platform to run on
};

// Call before the QApplication exists.
SessionCheck checkDesktopSession();

// Says why Glintwell cannot run here, on standard error and, when the check
// names a platform for it or the application exists, in a dialog; returns
// the exit status.
int refuseToRun(const SessionCheck &session, int argc, char **argv);

// The display this program shows on, named the same way for every program
// of the desktop session whatever its toolkit: one Glintwell runs per user
// and display. Empty when no display is set.
QString sessionDisplayName();

// Call once the QApplication exists, on the Qt platform the check named: the
// platform for the session, or null with the reason in whyNot.
std::unique_ptr<Platform> createDesktopPlatform(QString *whyNot);
