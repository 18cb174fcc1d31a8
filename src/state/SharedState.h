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
// Device pixels per point of the main screen: 1, 1.25, 1.5, 2, 3...
inline double ScaleFactor = 1;
inline int N = 0;      // magnification: window points per screen point
inline int XIndex = 0; // Auto Track vote counters, -1, 0 or 1 between ticks
inline int YIndex = 0;
// The one Display Window, owned by the Control Panel that opened it.
inline Window1 *w = nullptr;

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
