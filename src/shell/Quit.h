#pragma once

#include <QApplication>

// The one way the program quits on the user's request (the Quit menu items):
// closing the windows lets each one run its own close path, the Control Panel's
// included, which saves the settings and ends the program.
inline void quitGlintwell()
{
    QApplication::closeAllWindows();
}
