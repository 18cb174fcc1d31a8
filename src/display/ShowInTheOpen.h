#pragma once

#include <QPoint>

class QWidget;

// Where the program's other windows open (Help, About, the version and
// update windows, the Focus Meter): wholly on the screen that holds the
// Control Panel and, where there is room, clear of the always-on-top Display
// Window, which would otherwise hide them.
inline constexpr QPoint kWindowsFirstPlace(10, 50);

// Places window at preferred, or the nearest place in the open, then shows
// it in front.
void showInTheOpenAt(QWidget *window, QPoint preferred);
// Shows window in front; the first time, it is placed as by
// showInTheOpenAt(kWindowsFirstPlace), later it stays where it is.
void showInTheOpen(QWidget *window);
