#pragma once

#include <QBackingStore>
#include <QPainter>

#include <vector>

class QWindow;

// The column (or row) of a source picture of source pixels that drawPicture,
// scaling it over target device pixels, shows at device pixel at.
int nearestSourcePixel(int source, int target, int at);

// Draws straight onto a window's content area at any time, without waiting
// for a paint request. What was drawn stays on the window until drawn over:
// exposures are answered from it, so the window needs no paint handler.
class WindowCanvas {
public:
    explicit WindowCanvas(QWindow *window);

    // Follow the window's size; the new content is filled with fill scaled
    // to it, or black when fill is null.
    void resize(QSize size, const QImage &fill);
    // Put what was drawn back on screen after an exposure.
    void expose();

    // One frame: begin, draw, end. end() sends the frame to the screen.
    void begin();
    void drawPicture(const QImage &picture, const QRect &target);
    void drawOutline(const QRect &rect, QColor color);
    void end();

private:
    QWindow *window_;
    QBackingStore store_;
    QPainter painter_;
    bool hasContent_ = false;
    std::vector<int> sourceColumn_; // reused by every frame's scaling
};
