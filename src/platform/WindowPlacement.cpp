/*
 * Places and sizes windows using only the screens' rectangles. It picks the screen nearest a
 * point, moves a window onto a screen, opens a window clear of a rectangle to avoid, and caps a
 * size to the screens' bounding box. placeInTheOpen builds on keepOnScreen: it tries the preferred
 * spot, then the four sides of avoid, then the preferred spot kept on screen.
 */
#include "WindowPlacement.h"

#include <algorithm>
#include <climits>

namespace {
// Squared distance from point to the nearest point of rect.
qint64 distanceSquared(QRect rect, QPoint point)
{
    // Zero when the point lies inside. right() is inclusive, so a point at right()+1 is one unit
    // away.
    const qint64 dx = point.x() < rect.left()    ? rect.left() - point.x()
                      : point.x() > rect.right() ? point.x() - rect.right()
                                                 : 0;
    const qint64 dy = point.y() < rect.top()      ? rect.top() - point.y()
                      : point.y() > rect.bottom() ? point.y() - rect.bottom()
                                                  : 0;
    return dx * dx + dy * dy;
}
} // namespace

QRect screenNear(const QList<QRect> &screens, QPoint point)
{
    QRect best;
    qint64 bestDistance = LLONG_MAX;
    for (const QRect &screen : screens) {
        const qint64 distance = distanceSquared(screen, point);
        // A strict comparison keeps the first of several equally near screens. With no screens,
        // best stays a null QRect.
        if (distance < bestDistance) {
            best = screen;
            bestDistance = distance;
        }
    }
    return best;
}

QPoint keepOnScreen(QRect window, QRect screen)
{
    if (screen.isEmpty())
        return window.topLeft();
    // The max is applied last, so a window wider than the screen lands at screen.left(). For
    // example, with a screen spanning 0..1919 and a window at x 1800 of width 300, min(1800, 1620)
    // gives 1620.
    const int x = std::max(screen.left(), std::min(window.x(), screen.right() + 1 - window.width()));
    const int y = std::max(screen.top(), std::min(window.y(), screen.bottom() + 1 - window.height()));
    return {x, y};
}

QPoint placeInTheOpen(QSize size, QPoint preferred, QRect screen, QRect avoid)
{
    const auto fits = [&](QPoint at) {
        const QRect window(at, size);
        return screen.contains(window) && !window.intersects(avoid);
    };
    if (fits(preferred))
        return preferred;
    if (!avoid.isEmpty()) {
        const QPoint beside[] = {
            {avoid.right() + 1, preferred.y()},
            {avoid.left() - size.width(), preferred.y()},
            {preferred.x(), avoid.bottom() + 1},
            {preferred.x(), avoid.top() - size.height()},
        };
        for (int side = 0; side < 4; ++side) {
            QPoint at = keepOnScreen(QRect(beside[side], size), screen);
            // Sliding along the Display Window's side must not slide across it.
            if (side < 2)
                at.setX(beside[side].x());
            else
                at.setY(beside[side].y());
            if (fits(at))
                return at;
        }
    }
    return keepOnScreen(QRect(preferred, size), screen);
}

QSize fitToScreens(QSize size, QSize minimum, const QList<QRect> &screens)
{
    if (screens.isEmpty())
        return size;
    QRect bounds;
    for (const QRect &screen : screens)
        bounds |= screen;
    // Each dimension is first capped at the bounding box and then raised to the minimum, so the
    // minimum wins when it is larger.
    return {std::max(minimum.width(), std::min(size.width(), bounds.width())),
            std::max(minimum.height(), std::min(size.height(), bounds.height()))};
}
