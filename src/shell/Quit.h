#pragma once

// The one way the program quits on the user's request (Quit, Ctrl+Q), on a
// signal or at the end of the desktop session: the Control Panel closes
// through its own close path, which saves the settings and exits with 0.
void quitGlintwell();
