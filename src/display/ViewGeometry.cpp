/*
 * Works out one refresh's capture and drawing rectangles: the capture spans F/n by G/n points
 * centred on the pointer, sized in device pixels.
 */
#include "ViewGeometry.h"

#include <cmath>
#include <limits>

ViewGeometry viewGeometry(int F, int G, int N, QPoint mouse, double screenRatio)
{
    const double n = usableMagnification(N);
    const int H = redBoxSide(int(n));
    const double pixelsPerPoint = usablePixelsPerPoint(screenRatio);

    ViewGeometry view;
    // At F = 510 and n = 10 the capture is 51 points wide, starting at mouse.x − 25.5.
    view.captureOrigin = QPoint(ToInt(mouse.x() - F / (2 * n)), ToInt(mouse.y() - G / (2 * n)));
    view.captureSize = QSize(ToInt((F / n) * pixelsPerPoint), ToInt((G / n) * pixelsPerPoint));
    view.target = QRect(0, 0, F, G);
    view.redBox = QRect(ToInt(F / 2.0 - H / 2.0), ToInt(G / 2.0 - H / 2.0), H, H);
    return view;
}
