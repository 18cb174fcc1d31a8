#pragma once

#include <QPoint>
#include <QRect>

#include "platform/ScreenUnits.h"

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


// Where one refresh captures and draws, for a Display Window of F x G points
// at magnification N with the pointer at mouse.
struct ViewGeometry {
    QPoint captureOrigin;   // global points, the pointer at the capture's centre
    QSize captureSize;      // device pixels: the points times the pixels per point
    QRect target;           // the whole content area, where the picture is scaled to
    QRect redBox;           // the outline round the nine middle cells
};

// A magnification below 1 is drawn at the default magnification.
ViewGeometry viewGeometry(int F, int G, int N, QPoint mouse, double pixelsPerPoint);

// The side of the red box: three cells.
inline int redBoxSide(int N) { return 3 * N; }
