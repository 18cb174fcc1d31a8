#pragma once

#include <QPointF>
#include <QWidget>

#include <vector>

class FocusTrend;

// The last minute of a focus trend: HFD (left scale) and peak (right scale,
// 0-255) against time, gaps where there was no star, and the best HFD
// marked; or a Bahtinov mask's signed focus error about a zero line.
// Paints from the trend's samples into points kept from one paint to the
// next.
class FocusPlot : public QWidget {
    Q_OBJECT
public:
    enum class Series { HfdAndPeak, FocusError };

    FocusPlot(const FocusTrend &trend, QWidget *parent = nullptr);

    // Plots this trend from now on; a focus error trend keeps the errors in
    // its samples' HFDs.
    void showTrend(const FocusTrend &trend, Series series);

    // HFDs are shown multiplied by this (one over the view's magnification).
    void setHfdScale(double scale);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void paintErrors(QPainter &painter, const QRectF &area);

    const FocusTrend *trend_;
    Series series_ = Series::HfdAndPeak;
    double hfdScale_ = 1;
    std::vector<QPointF> points_;
};
