#pragma once

#include "focus/LinearImage.h"
#include "focus/SyntheticStar.h"

#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <QWidget>

// The settings of one run, from the command line.
struct StarSettings {
    QRect geometry{700, 300, 400, 300}; // content area, global points
    double sigma = 2;     // points
    double peak = 255;    // screen value at the star's centre, 0 to 255
    double ring = 0;      // above 0: a defocused ring of this radius, points
    double noise = 0;     // standard deviation, percent of full light
    QPointF start;                      // in window points
    QPointF drift;                      // points per second
    // A Bahtinov mask's pattern instead of a plain star: the middle
    // spike's shift from the star (points), its direction and the angle
    // between the outer spikes (degrees).
    bool bahtinov = false;
    double bahtinovOffset = 0;
    double spikeAngle = 20;
    double maskAngle = 30;
    bool onTop = false;                 // above every other window
};

// A dark window with one star, or a Bahtinov mask's pattern of it, that
// drifts at a steady speed. On every frame it prints the star's global
// position as "star <x> <y>" on stdout.
class StarWindow : public QWidget {
public:
    explicit StarWindow(const StarSettings &settings);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void advance();
    QImage bahtinovFrame(QPointF star, double density);

    StarSettings settings_;
    QElapsedTimer clock_;
    QTimer frames_;
    QImage sky_;
    LinearFrame pattern_;      // the mask pattern's light without noise,
    QPointF patternStar_{-1e9, -1e9}; // drawn for the star here
    quint32 frame_ = 0;
};
