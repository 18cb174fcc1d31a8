#pragma once

#include <QPointF>
#include <QWidget>

#include <vector>

class FocusTrend;

// The last minute of a focus trend: HFD (left scale) and peak (right scale,
// 0-255) against time, gaps where there was no star, and the best HFD
// marked. Paints from the trend's samples into points kept from one paint
// to the next.
class FocusPlot : public QWidget {
    Q_OBJECT
public:
    FocusPlot(const FocusTrend &trend, QWidget *parent = nullptr);

    // HFDs are shown multiplied by this (one over the view's magnification).
    void setHfdScale(double scale);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const FocusTrend &trend_;
    double hfdScale_ = 1;
    std::vector<QPointF> points_;
};
