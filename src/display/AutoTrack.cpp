/*
 * Turns one Auto Track tick into a pointer move: trackCapture places the red box's square and the
 * middle of each cell, viewSamples maps those samples onto the view's picture, cellBrightness
 * reads them, bandSums folds them into four bands and vote steps the pointer, with counters that
 * carry over between ticks.
 */
#include "AutoTrack.h"

#include "ViewGeometry.h"
#include "platform/WindowCanvas.h"
#include "state/SharedState.h"

#include <QImage>

TrackCapture trackCapture(int F, int G, int N, const QRect &window, double screenRatio)
{
    const int H = 3 * N;
    const double pixelsPerPoint = usablePixelsPerPoint(screenRatio);
    TrackCapture capture;
    if (pixelsPerPoint != 1.0) {
        // At 2 this is a square of 2H pixels sampled at N, 3N and 5N.
        const int side = ToInt(H * pixelsPerPoint);
        capture.rect = QRect(ToInt(window.left() + F / 2.0 - H / 2.0),
                             ToInt(window.top() + G / 2.0 - H / 2.0), side, side);
        const auto middle = [&](int cell) { return ToInt((2 * cell + 1) * N * pixelsPerPoint / 2); };
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                capture.samples[3 * r + c] = QPoint(middle(c), middle(r));
    } else {
        capture.rect = window;
        // Without scaling the read-back is the whole window, so samples sit at its middle and one
        // cell to either side: F = 510, N = 10 gives x = 245, 255 and 265.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                capture.samples[3 * r + c] =
                    QPoint(ToInt(F / 2.0 + (c - 1) * double(N)), ToInt(G / 2.0 + (r - 1) * double(N)));
    }
    return capture;
}

Cells<QPoint> viewSamples(int F, int G, int N, double screenRatio, QSize picture)
{
    const double pixelsPerPoint = usablePixelsPerPoint(screenRatio);
    // The read-back of a window at the origin gives its samples in the
    // window's own device pixels.
    const TrackCapture readBack = trackCapture(F, G, N, QRect(0, 0, F, G), pixelsPerPoint);
    // The square's corner becomes device pixels, so each sample is a device pixel of the whole
    // window before it is mapped onto the picture.
    const QPoint origin(qRound(readBack.rect.x() * pixelsPerPoint),
                        qRound(readBack.rect.y() * pixelsPerPoint));
    const int deviceWidth = qRound(F * pixelsPerPoint);
    const int deviceHeight = qRound(G * pixelsPerPoint);
    Cells<QPoint> samples;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const QPoint at = origin + readBack.samples[i];
        samples[i] = QPoint(nearestSourcePixel(picture.width(), deviceWidth, at.x()),
                            nearestSourcePixel(picture.height(), deviceHeight, at.y()));
    }
    return samples;
}

Cells<int> cellBrightness(const QImage &picture, const Cells<QPoint> &samples)
{
    Cells<int> brightness{};
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // A sample off the picture keeps 0, so it counts as black in every band that holds it.
        if (!picture.valid(samples[i]))
            continue;
        const QRgb pixel = picture.pixel(samples[i]);
        brightness[i] = qRed(pixel) + qGreen(pixel) + qBlue(pixel);
    }
    return brightness;
}

BandSums bandSums(const Cells<int> &b)
{
    const auto row = [&](int r) { return b[3 * r] + b[3 * r + 1] + b[3 * r + 2]; };
    const auto column = [&](int c) { return b[c] + b[3 + c] + b[6 + c]; };
    BandSums sums;
    // The middle row and column belong to both bands of their axis, so a pair differs by outer row
    // against outer row, while the shared cells raise both sums and with them the tolerance.
    sums.upper = row(0) + row(1);
    sums.lower = row(1) + row(2);
    sums.left = column(0) + column(1);
    sums.right = column(1) + column(2);
    return sums;
}

QPoint vote(const BandSums &sums, QPoint mouse, int &xIndex, int &yIndex)
{
    const double factor = 1.0 + TolerancePercent / 100.0;
    if (sums.lower * factor < sums.upper)
        --yIndex;
    if (sums.upper * factor < sums.lower)
        ++yIndex;
    if (sums.right * factor < sums.left)
        --xIndex;
    if (sums.left * factor < sums.right)
        ++xIndex;

    QPoint to = mouse;
    // Each axis gains at most one vote a tick, so with VoteLimit 1 a counter must reach ±2: two
    // ticks of upper beating lower by over 1% take yIndex to −2, move the pointer up one point and
    // reset only that counter.
    if (xIndex < -VoteLimit) {
        to.setX(mouse.x() - 1);
        xIndex = 0;
    }
    if (xIndex > VoteLimit) {
        to.setX(mouse.x() + 1);
        xIndex = 0;
    }
    if (yIndex < -VoteLimit) {
        to.setY(mouse.y() - 1);
        yIndex = 0;
    }
    if (yIndex > VoteLimit) {
        to.setY(mouse.y() + 1);
        yIndex = 0;
    }
    return to;
}
