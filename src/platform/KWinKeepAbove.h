#pragma once

#include <QString>

// What the user can do by hand in KDE Plasma to keep the Display Window on top.
extern const QString kKdeKeepAboveByHand;

// Has KWin, KDE Plasma's window manager, keep Glintwell's Display Window
// above the other windows: writes a small KWin script into scriptFolder and
// loads and starts it through KWin's D-Bus scripting interface, replacing
// the one an earlier request loaded. The user's own window rules are left
// alone. Empty when KWin took the script, or a message for the user saying
// why not and what to do instead.
QString installKWinKeepAbove(const QString &scriptFolder);
