#pragma once

#include <QList>
#include <QPoint>
#include <QRect>

// Where windows open, in global points. Pure arithmetic over the screens'
// areas, so that every window follows the same rules.

// The screen that shows point, or the one nearest to it; an empty rect when
// there are no screens.
QRect screenNear(const QList<QRect> &screens, QPoint point);

// A window of the given size moved as little as needed to lie wholly on
// screen (its top-left corner wins when it is larger than the screen).
QPoint keepOnScreen(QRect window, QRect screen);

// Where a window of the given size opens: at preferred when it lies wholly
// on screen there and clear of avoid; otherwise the first place beside
// avoid (right of it, left, below, above, each as close to preferred as the
// screen allows) where it does; otherwise preferred, kept on the screen.
QPoint placeInTheOpen(QSize size, QPoint preferred, QRect screen, QRect avoid);

// The largest size, up to size, that fits the union of the screens'
// bounding box (at least minimum).
QSize fitToScreens(QSize size, QSize minimum, const QList<QRect> &screens);
