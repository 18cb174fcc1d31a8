#include "WindowCanvas.h"

#include <QWindow>

WindowCanvas::WindowCanvas(QWindow *window) : window_(window), store_(window) {}

void WindowCanvas::resize(QSize size, const QImage &fill)
{
    if (size.isEmpty() || size == store_.size())
        return;
    store_.resize(size);
    begin();
    if (fill.isNull())
        painter_.fillRect(QRect(QPoint(), size), Qt::black);
    else
        drawPicture(fill, QRect(QPoint(), size));
    end();
}

void WindowCanvas::expose()
{
    if (hasContent_ && window_->isExposed())
        store_.flush(QRect(QPoint(), store_.size()));
}

void WindowCanvas::begin()
{
    if (store_.size() != window_->size())
        store_.resize(window_->size());
    store_.beginPaint(QRect(QPoint(), store_.size()));
    painter_.begin(store_.paintDevice());
}

void WindowCanvas::drawPicture(const QImage &picture, const QRect &target)
{
    if (!painter_.isActive())
        return;
    // Nearest neighbour: every screen point becomes a crisp cell.
    painter_.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter_.drawImage(QRectF(target), picture, QRectF(picture.rect()));
}

void WindowCanvas::drawOutline(const QRect &rect, QColor color)
{
    if (!painter_.isActive())
        return;
    painter_.setPen(QPen(color, 1));
    painter_.setBrush(Qt::NoBrush);
    // A stroked rectangle covers one pixel more than its size each way.
    painter_.drawRect(rect.adjusted(0, 0, -1, -1));
}

void WindowCanvas::end()
{
    if (painter_.isActive())
        painter_.end();
    store_.endPaint();
    hasContent_ = true;
    if (window_->isExposed())
        store_.flush(QRect(QPoint(), store_.size()));
}
