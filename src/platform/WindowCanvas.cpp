#include "WindowCanvas.h"

#include <QWindow>

#include <cmath>
#include <cstring>
#include <vector>

namespace {
bool isOpaque32(QImage::Format format)
{
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32_Premultiplied;
}

// The window's backing image when an opaque 32-bit picture can be written
// into it directly, or null. The canvas's painter sets no clip, no opacity
// and no transform beyond the device pixel ratio, so writing the pixels
// ourselves gives what the painter would draw.
QImage *directTarget(QPaintDevice *device, const QImage &picture)
{
    if (device->devType() != QInternal::Image || picture.format() != QImage::Format_RGB32)
        return nullptr;
    auto *image = static_cast<QImage *>(device);
    return isOpaque32(image->format()) ? image : nullptr;
}

// Where the target's device pixels, from first on, sample the source: in
// 16.16 fixed point with the step and rounding of QPainter's own
// nearest-neighbour scaler, so that the result is pixel for pixel the same.
struct Sampling {
    quint32 start;
    quint32 step;
};
Sampling sampling(int source, int target, int first)
{
    const double ratio = double(source) / target;
    return {quint32(std::ceil((first + 0.5) * ratio * 65536) - 1), quint32(ratio * 65536)};
}

// Nearest-neighbour scaling into a 32-bit image. Each source row is
// expanded once and copied for the target rows that repeat it, which is
// several times faster than sampling every target pixel. sourceColumn is
// working room, kept by the caller so that a tick does not allocate.
void scaleNearest(const QImage &picture, QImage &canvas, const QRect &target,
                  std::vector<int> &sourceColumn)
{
    const QRect clipped = target.intersected(canvas.rect());
    if (clipped.isEmpty())
        return;
    const int width = clipped.width();
    const Sampling across = sampling(picture.width(), target.width(), clipped.left() - target.left());
    const Sampling down = sampling(picture.height(), target.height(), clipped.top() - target.top());
    sourceColumn.resize(static_cast<std::size_t>(width));
    for (int i = 0; i < width; ++i)
        sourceColumn[std::size_t(i)] = int((across.start + quint32(i) * across.step) >> 16);

    uchar *bits = canvas.bits();
    const qsizetype stride = canvas.bytesPerLine();
    int expandedRow = -1;
    const quint32 *expanded = nullptr;
    for (int i = 0; i < clipped.height(); ++i) {
        const int sourceRow = int((down.start + quint32(i) * down.step) >> 16);
        auto *line = reinterpret_cast<quint32 *>(bits + (clipped.top() + i) * stride) + clipped.left();
        if (sourceRow == expandedRow) {
            std::memcpy(line, expanded, std::size_t(width) * sizeof(quint32));
            continue;
        }
        const auto *source = reinterpret_cast<const quint32 *>(picture.constScanLine(sourceRow));
        for (int x = 0; x < width; ++x)
            line[x] = source[sourceColumn[std::size_t(x)]];
        expandedRow = sourceRow;
        expanded = line;
    }
}
} // namespace

int nearestSourcePixel(int source, int target, int at)
{
    const Sampling across = sampling(source, target, 0);
    return int((across.start + quint32(at) * across.step) >> 16);
}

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
    if (QImage *canvas = directTarget(painter_.device(), picture)) {
        // Any ratio, 1.5 too: each device pixel shows the nearest picture pixel.
        const double density = canvas->devicePixelRatio();
        const QRect device(qRound(target.x() * density), qRound(target.y() * density),
                           qRound(target.width() * density), qRound(target.height() * density));
        scaleNearest(picture, *canvas, device, sourceColumn_);
        return;
    }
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
