#pragma once

#include <QString>

class QScreen;
class Window1;

// The run-time state that the handlers share. Everything runs on the
// user-interface thread, so nothing here is locked.
namespace Module1 {
// "True" in Auto Track mode, "False" in Normal mode (empty before start-up,
// which counts as Normal).
inline QString AutoTrackMode;
inline QScreen *MainScreen = nullptr;
inline int ScaleFactor = 0;
inline int N = 0;      // magnification: window points per screen point
inline int XIndex = 0; // Auto Track vote counters, -1, 0 or 1 between ticks
inline int YIndex = 0;
inline Window1 *w = nullptr; // the one Display Window

// Reads the main screen and its backing scale factor, once, at start-up.
void initScreen();
inline bool autoTracking() { return AutoTrackMode == QLatin1String("True"); }
} // namespace Module1

// The settings store, loaded from and saved to the preferences file.
namespace prefModule {
inline int Mag = 0;
inline int Window2Top = 0;
inline int Window2Left = 0;
inline int wTop = 0;
inline int wLeft = 0;
inline int wWidth = 0;
inline int wHeight = 0;
// The Display Window has been placed; from then on it records its own moves
// and resizes. Never set back to false.
inline bool wIsOpen = false;
} // namespace prefModule

// The magnification that a first run starts with.
inline constexpr int kDefaultMagnification = 10;

// The Display Window's content area: its designed (and smallest) size, and
// the largest side it may have.
inline constexpr int kDisplayWindowWidth = 510;
inline constexpr int kDisplayWindowHeight = 334;
inline constexpr int kLargestWindowSide = 32000;

// Beyond this a window shows less than one screen point (and the red box's
// arithmetic would leave 32 bits).
inline constexpr int kLargestMagnification = kLargestWindowSide;

// A magnification below 1 cannot be drawn; the default stands in for it.
// One beyond the largest is drawn at the largest.
inline int usableMagnification(int magnification)
{
    if (magnification < 1)
        return kDefaultMagnification;
    return magnification > kLargestMagnification ? kLargestMagnification : magnification;
}

// The one conversion of a real coordinate or size to an integer: truncation
// toward zero, saturated at the ends of the 32-bit range (NaN gives 0).
int ToInt(double value);
