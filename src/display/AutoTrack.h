#pragma once

#include <QPoint>
#include <QRect>

#include <array>

class QImage;

// The arithmetic of one Auto Track step: sample the nine cells of the red
// box, compare the brightness of opposite bands and walk the pointer one
// point at a time towards the brighter side.

// Two sums must differ by more than this before they count as a vote.
inline constexpr double TolerancePercent = 1.0;
// Net votes an axis needs beyond this before the pointer moves.
inline constexpr int VoteLimit = 1;

// Nine values, one per cell of the red box, at index 3 * row + column
// (row 0 on top, column 0 on the left).
template <typename T>
using Cells = std::array<T, 9>;

// What to capture and where in the picture to read each cell.
struct TrackCapture {
    QRect rect;             // left, top in global points; width, height in pixels
    Cells<QPoint> samples;  // picture pixels at the middle of each cell
};

// For a Display Window whose content area is window, F x G points as read at
// the start of the tick, at magnification N. On a screen of one pixel per
// point the whole content area is captured; on any denser screen only the
// red box's square, at its pixels per point.
TrackCapture trackCapture(int F, int G, int N, const QRect &window, double pixelsPerPoint);

// The same samples taken from the view's own picture, captured on the same
// tick and drawn over the F x G window: the pixel of picture that the
// window shows where trackCapture's read-back would sample. Equal to the
// read-back whenever the window is on screen, and right when it is covered
// or hidden.
Cells<QPoint> viewSamples(int F, int G, int N, double pixelsPerPoint, QSize picture);

// Red + green + blue of each sample; a sample outside the picture reads black.
Cells<int> cellBrightness(const QImage &picture, const Cells<QPoint> &samples);

struct BandSums {
    int upper = 0; // rows 0 and 1
    int lower = 0; // rows 1 and 2
    int left = 0;  // columns 0 and 1
    int right = 0; // columns 1 and 2
};
BandSums bandSums(const Cells<int> &brightness);

// Adds this tick's votes to the counters, and moves the pointer from mouse
// one point along each axis whose counter has passed VoteLimit, resetting
// that counter. Returns where the pointer goes.
QPoint vote(const BandSums &sums, QPoint mouse, int &xIndex, int &yIndex);
