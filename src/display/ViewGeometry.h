#pragma once

#include <QPoint>
#include <QRect>

// Where one refresh captures and draws, for a Display Window of F x G points
// at magnification N with the pointer at mouse.
struct ViewGeometry {
    QPoint captureOrigin;   // global points, the pointer at the capture's centre
    QSize captureSize;      // pixels: twice the points each way on a 2x screen
    QRect target;           // the whole content area, where the picture is scaled to
    QRect redBox;           // the outline round the nine middle cells
};

// A magnification below 1 is drawn at the default magnification.
ViewGeometry viewGeometry(int F, int G, int N, QPoint mouse, int scaleFactor);

// The side of the red box: three cells.
inline int redBoxSide(int N) { return 3 * N; }
