#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

// What the Wayland tests look for on the screen, as a screen cast shows it.

// A window whose every pixel tells its own place in the window, none of
// them the red box's pure red nor a dialog's light grey or white.
class PatternWindow : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override;
};
// The place in a PatternWindow that a pixel of it shows, or none.
std::optional<QPoint> patternPlaceOf(QRgb pixel);
// Where a full-screen PatternWindow's place (0, 0) shows on the screen, once
// points all over the screen agree on it; none before.
std::optional<QPoint> patternOffset(const QImage &screen);

// The Display Window's red box: the bounding box of pure red.
QRect redBox(const QImage &screen);
// The star: the light-weighted middle of the brightest spot within radius
// of around.
QPoint starNear(const QImage &screen, QPoint around, int radius);
// Whether a place shown is the pointer's, give or take a point.
bool nextTo(std::optional<QPoint> shown, QPoint pointer);

// Moves the pointer to points of a full-screen PatternWindow (its place
// (0, 0) at offset) clear of Glintwell's windows, one after another, and
// waits each time for the red box's middle to show the point under the
// pointer. Empty when it did so for at least two points; else what failed.
QString followPointerOverPattern(const std::function<QImage()> &screen, QPoint offset, QRect box,
                                 const std::function<bool(QPoint)> &movePointer);

// Runs glintwell --action name; its exit status, or -1.
int runAction(const QString &name);

// Waits for a running Glintwell's Display Window to show its red box; empty
// when none shows. A screen cast tells a new client where the pointer is
// only once it moves, so the pointer is nudged a point to and fro from rest
// meanwhile, as a hand on a mouse does.
QRect waitForRedBox(const std::function<QImage()> &screen,
                    const std::function<void(QPoint)> &movePointer, QPoint rest);
