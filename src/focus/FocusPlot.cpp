/*
 * Paints a FocusTrend as time runs: the latest sample sits at the right edge, and the area's width
 * covers FocusTrend::kSpan seconds back. For Series::FocusError, paintErrors draws the errors
 * about a zero line. For any other series it draws the peak and HFD lines and the best HFD's
 * marker. The trend is held by pointer, not owned, and showTrend swaps it. The owner sets the HFD
 * scale and unit, which apply only to the HFD series. points_ is reserved to the trend's capacity
 * and cleared for each polyline, so each paint reuses the same buffer.
 */
#include "FocusPlot.h"

#include "FocusTrend.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {
const QColor kBackground(16, 16, 16); // dark, for eyes used to the night
const QColor kGrid(60, 60, 60);
const QColor kHfdColour(255, 220, 90);
const QColor kPeakColour(200, 70, 70);
const QColor kBestColour(90, 220, 120);
constexpr int kMargin = 34;         // room for the scales' numbers and units at the sides
constexpr double kLineWidth = 3;    // to be seen at arm's length
constexpr double kMarkerRadius = 6; // of the best HFD's marker

// A round upper end for the HFD scale: 1, 2 or 5 times a power of ten.
double niceCeiling(double value)
{
    // The power of ten at or below the value: for 0.37 it is 0.1, and the first step reaching 0.37
    // is 5, giving 0.5; 7 gives 10 and 1 gives 1. The value must be above zero, which the callers'
    // lower bounds of 0.1 and 0.5 ensure.
    const double power = std::pow(10.0, std::floor(std::log10(value)));
    for (double step : {1.0, 2.0, 5.0, 10.0})
        if (step * power >= value)
            return step * power;
    return 10 * power;
}
} // namespace

FocusPlot::FocusPlot(const FocusTrend &trend, QWidget *parent) : QWidget(parent), trend_(&trend)
{
    points_.reserve(std::size_t(trend.capacity()));
    setMinimumSize(260, 140);
}

void FocusPlot::showTrend(const FocusTrend &trend, Series series)
{
    // Only a pointer to the trend is kept, so the trend has to outlive the plot or be swapped out
    // first.
    trend_ = &trend;
    series_ = series;
    points_.reserve(std::size_t(trend.capacity()));
    update();
}

void FocusPlot::setHfdScale(double scale, const QString &unit)
{
    // The scale multiplies the trend's stored HFDs, so the stored values stay in screen pixels.
    hfdScale_ = scale;
    unit_ = unit;
    update();
}

void FocusPlot::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), kBackground);
    QFont small = font();
    // Nine tenths of the widget's font, but never under 8 points.
    small.setPointSizeF(std::max(8.0, small.pointSizeF() * 0.9));
    painter.setFont(small);
    const int line = painter.fontMetrics().height();
    // Room for the scales' numbers and units at the sides, the time below
    // and the legend above.
    const QRectF area = QRectF(rect()).adjusted(kMargin, line + 6, -kMargin, -line - 4);
    // The error series uses the same area and font; paintErrors draws everything else.
    if (series_ == Series::FocusError) {
        paintErrors(painter, area);
        return;
    }
    const double now = trend_->latestTime();
    const auto x = [&](double time) {
        // The latest sample is at the right edge and one kSpan older is at the left; anything
        // older falls outside area and is cut off by the clip set below.
        return area.right() - (now - time) / FocusTrend::kSpan * area.width();
    };

    // The scale's top comes from the largest scaled HFD over the samples kept, plus a tenth: a
    // highest of 1.8 gives 1.98, rounded up to 2.
    double highest = 0;
    for (int i = 0; i < trend_->size(); ++i)
        highest = std::max(highest, trend_->at(i).hfd * hfdScale_);
    const double hfdTop = niceCeiling(std::max(highest * 1.1, 0.1));
    // hfdY takes the HFD as stored and scales it here, so 0 sits on the bottom edge and hfdTop on
    // the top.
    const auto hfdY = [&](double hfd) { return area.bottom() - hfd * hfdScale_ / hfdTop * area.height(); };
    // Peaks are screen values, 0 on the bottom edge and 255 on the top, independent of the HFD
    // scale.
    const auto peakY = [&](int peak) { return area.bottom() - peak / 255.0 * area.height(); };

    painter.setPen(kGrid);
    painter.drawRect(area);
    // A vertical line each ten seconds back, up to but not including the span itself, which is the
    // area's left edge.
    for (int seconds = 10; seconds < FocusTrend::kSpan; seconds += 10)
        painter.drawLine(QPointF(area.right() - seconds / FocusTrend::kSpan * area.width(), area.top()),
                         QPointF(area.right() - seconds / FocusTrend::kSpan * area.width(), area.bottom()));
    // The scales: HFD in its unit on the left, the peak's screen value on the right.
    painter.setPen(kHfdColour);
    painter.drawText(QRectF(0, area.top() - line / 2.0, kMargin - 3, line), Qt::AlignRight | Qt::AlignVCenter,
                     QString::number(hfdTop));
    painter.drawText(QRectF(0, area.center().y() - line / 2.0, kMargin - 3, line),
                     Qt::AlignRight | Qt::AlignVCenter, unit_);
    painter.drawText(QRectF(0, area.bottom() - line / 2.0, kMargin - 3, line), Qt::AlignRight | Qt::AlignVCenter,
                     QStringLiteral("0"));
    painter.setPen(kPeakColour);
    painter.drawText(QRectF(area.right() + 3, area.top() - line / 2.0, kMargin, line),
                     Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("255"));
    painter.drawText(QRectF(area.right() + 3, area.bottom() - line / 2.0, kMargin, line),
                     Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("0"));
    painter.setPen(kGrid.lighter(180));
    painter.drawText(QRectF(area.left(), area.bottom() + 2, area.width(), line), Qt::AlignCenter,
                     QStringLiteral("last 60 s, a line every 10 s"));

    // The legend, along the top.
    painter.setRenderHint(QPainter::Antialiasing);
    const auto legendEntry = [&](double left, const QColor &colour, const QString &text, bool marker) {
        const double middle = line / 2.0 + 2;
        painter.setPen(QPen(colour, kLineWidth));
        if (marker)
            painter.drawEllipse(QPointF(left + 8, middle), kMarkerRadius - 1, kMarkerRadius - 1);
        else
            painter.drawLine(QPointF(left, middle), QPointF(left + 16, middle));
        painter.drawText(QRectF(left + 20, 2, area.width(), line), Qt::AlignLeft | Qt::AlignVCenter, text);
        // The next entry's left: 20 for the swatch and its gap, then the text's width, then 8 more
        // between entries.
        return left + 28 + painter.fontMetrics().horizontalAdvance(text);
    };
    double legend = area.left();
    legend = legendEntry(legend, kHfdColour, QStringLiteral("HFD (%1)").arg(unit_), false);
    legend = legendEntry(legend, kPeakColour, QStringLiteral("Peak (0-255)"), false);
    legendEntry(legend, kBestColour, QStringLiteral("Best HFD"), true);

    // Each line runs through consecutive samples with a star and breaks
    // where there was none.
    painter.setClipRect(area.adjusted(-kMarkerRadius, -kMarkerRadius, kMarkerRadius, kMarkerRadius));
    // The clip set just above reaches a marker's radius beyond the area, so round caps and the
    // best marker at the edges stay whole.
    const auto drawLines = [&](const QColor &colour, auto y) {
        painter.setPen(QPen(colour, kLineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        points_.clear();
        // The extra pass with i equal to size counts as a sample without a star, so the last run
        // of points is drawn too.
        for (int i = 0; i <= trend_->size(); ++i) {
            const bool star = i < trend_->size() && trend_->at(i).star;
            if (star)
                points_.emplace_back(x(trend_->at(i).time), y(trend_->at(i)));
            else if (!points_.empty()) {
                painter.drawPolyline(points_.data(), int(points_.size()));
                points_.clear();
            }
        }
    };
    // Peak first, so the HFD line is painted over it.
    drawLines(kPeakColour, [&](const FocusTrend::Sample &s) { return peakY(s.peak); });
    drawLines(kHfdColour, [&](const FocusTrend::Sample &s) { return hfdY(s.hfd); });

    if (trend_->hasBest()) {
        const double bestY = hfdY(trend_->bestHfd());
        // The best HFD as a dashed line across the whole width.
        painter.setPen(QPen(kBestColour, 1.5, Qt::DashLine));
        painter.drawLine(QPointF(area.left(), bestY), QPointF(area.right(), bestY));
        // A best found before the plotted span keeps its marker on the left edge.
        const double bestX = std::max(x(trend_->bestTime()), area.left());
        painter.setPen(QPen(kBestColour, kLineWidth));
        // Filled with the background so the lines beneath don't show through the ring.
        painter.setBrush(kBackground);
        painter.drawEllipse(QPointF(bestX, bestY), kMarkerRadius, kMarkerRadius);
        painter.setBrush(Qt::NoBrush);
        const QString value = QString::number(trend_->bestHfd() * hfdScale_, 'f', 2) + QLatin1Char(' ') + unit_;
        // The value goes below the marker when there is no room for a line of text above it, and
        // to the marker's left when the marker is in the right half, in a box 200 wide aligned
        // towards the marker.
        const bool below = bestY - area.top() < line + kMarkerRadius;
        const bool leftOfMarker = bestX > area.center().x();
        painter.drawText(QRectF(leftOfMarker ? bestX - 200 - kMarkerRadius - 2 : bestX + kMarkerRadius + 2,
                                below ? bestY + 2 : bestY - line - 2, 200, line),
                         (leftOfMarker ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter, value);
    }
}

// The errors about a zero line, on a scale the same both ways, with gaps
// where no pattern was found.
void FocusPlot::paintErrors(QPainter &painter, const QRectF &area)
{
    const double now = trend_->latestTime();
    const auto x = [&](double time) {
        return area.right() - (now - time) / FocusTrend::kSpan * area.width();
    };
    // Only samples with a pattern count towards the scale.
    double largest = 0;
    for (int i = 0; i < trend_->size(); ++i)
        if (trend_->at(i).star)
            largest = std::max(largest, std::abs(trend_->at(i).hfd));
    // At least 0.5 before rounding, so a run of tiny errors is not blown up to fill the height: a
    // largest error of 2.3 gives 2.53 and a scale of ±5.
    const double top = niceCeiling(std::max(largest * 1.1, 0.5));
    // Symmetric about the middle: an error of +top reaches the top edge, -top the bottom, and 0
    // the centre.
    const auto y = [&](double error) { return area.center().y() - error / top * area.height() / 2; };

    painter.setPen(kGrid);
    painter.drawRect(area);
    for (int seconds = 10; seconds < FocusTrend::kSpan; seconds += 10)
        painter.drawLine(QPointF(area.right() - seconds / FocusTrend::kSpan * area.width(), area.top()),
                         QPointF(area.right() - seconds / FocusTrend::kSpan * area.width(), area.bottom()));
    // The zero line, dashed in the best colour, is where the middle spike passes through the
    // crossing.
    painter.setPen(QPen(kBestColour, 1, Qt::DashLine));
    painter.drawLine(QPointF(area.left(), y(0)), QPointF(area.right(), y(0)));
    painter.setPen(kHfdColour);
    painter.drawText(QRectF(0, area.top() - 6, kMargin - 3, 14), Qt::AlignRight | Qt::AlignTop,
                     QStringLiteral("+") + QString::number(top));
    painter.drawText(QRectF(0, y(0) - 7, kMargin - 3, 14), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("0"));
    painter.drawText(QRectF(0, area.bottom() - 10, kMargin - 3, 14), Qt::AlignRight,
                     QStringLiteral("-") + QString::number(top));
    painter.setPen(kGrid.lighter(180));
    painter.drawText(QRectF(area.left(), area.bottom() + 2, area.width(), 14), Qt::AlignCenter,
                     QStringLiteral("focus error, px, last 60 s"));

    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(kHfdColour, kLineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    points_.clear();
    // As in drawLines, the pass with i equal to size closes the last run, and samples without a
    // pattern break the line.
    for (int i = 0; i <= trend_->size(); ++i) {
        const bool found = i < trend_->size() && trend_->at(i).star;
        if (found)
            points_.emplace_back(x(trend_->at(i).time), y(trend_->at(i).hfd));
        else if (!points_.empty()) {
            painter.drawPolyline(points_.data(), int(points_.size()));
            points_.clear();
        }
    }
}
