#pragma once

#include <QPointF>
#include <QWidget>

#include <vector>

class FocusTrend;

// The last minute of a focus trend: HFD (left scale, in its unit) and peak
// (right scale, screen value 0-255) against time, gaps where there was no
// star, the best HFD marked with its value, and a legend; or a Bahtinov
// mask's signed focus error about a zero line. Lines are thick enough to
// read at arm's length. Paints from the trend's samples into points kept
// from one paint to the next.
class FocusPlot : public QWidget {
    Q_OBJECT
public:
    enum class Series { HfdAndPeak, FocusError };

    FocusPlot(const FocusTrend &trend, QWidget *parent = nullptr);

    // Plots this trend from now on; a focus error trend keeps the errors in
    // its samples' HFDs.
    void showTrend(const FocusTrend &trend, Series series);

    // HFDs are shown multiplied by scale (from the screen's pixels to the
    // camera's, or to arcseconds), in the unit named ("px", "\u2033").
    void setHfdScale(double scale, const QString &unit);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void paintErrors(QPainter &painter, const QRectF &area);

    const FocusTrend *trend_;
    Series series_ = Series::HfdAndPeak;
    double hfdScale_ = 1;
    QString unit_ = QStringLiteral("px");
    std::vector<QPointF> points_;
};
