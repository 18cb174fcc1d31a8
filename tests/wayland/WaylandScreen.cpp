#include "WaylandScreen.h"

#include "support/Glintwell.h"

#include <QPainter>
#include <QTest>

namespace {
// Red the low byte of x, green the low byte of y, blue the high bits of both
// above 0x80.
QRgb patternAt(int x, int y)
{
    return qRgb(x & 0xff, y & 0xff, 0x80 | ((x >> 8) & 7) << 2 | ((y >> 8) & 3));
}

// The brightest pixel within area.
QPoint brightest(const QImage &screen, const QRect &area)
{
    int best = -1;
    QPoint at;
    const QRect within = area & screen.rect();
    for (int y = within.top(); y <= within.bottom(); ++y)
        for (int x = within.left(); x <= within.right(); ++x) {
            const QRgb pixel = screen.pixel(x, y);
            const int light = qRed(pixel) + qGreen(pixel) + qBlue(pixel);
            if (light > best) {
                best = light;
                at = QPoint(x, y);
            }
        }
    return at;
}
} // namespace

void PatternWindow::paintEvent(QPaintEvent *)
{
    QImage pattern(size(), QImage::Format_RGB32);
    for (int y = 0; y < pattern.height(); ++y)
        for (int x = 0; x < pattern.width(); ++x)
            pattern.setPixel(x, y, patternAt(x, y));
    QPainter(this).drawImage(0, 0, pattern);
}

std::optional<QPoint> patternPlaceOf(QRgb pixel)
{
    if ((qBlue(pixel) & 0xe0) != 0x80)
        return std::nullopt;
    return QPoint(qRed(pixel) | ((qBlue(pixel) >> 2) & 7) << 8, qGreen(pixel) | (qBlue(pixel) & 3) << 8);
}

std::optional<QPoint> patternOffset(const QImage &screen)
{
    // The compositor may show the window first in one place and then move it.
    if (screen.isNull())
        return std::nullopt;
    std::optional<QPoint> offset;
    for (const QPoint at : {QPoint(100, 100), QPoint(1180, 100), QPoint(100, 650), QPoint(1180, 650),
                            QPoint(700, 500)}) {
        const std::optional<QPoint> place = patternPlaceOf(screen.pixel(at));
        if (!place || (offset && *offset != at - *place))
            return std::nullopt;
        offset = at - *place;
    }
    return offset;
}

QRect redBox(const QImage &screen)
{
    QRect box;
    for (int y = 0; y < screen.height(); ++y)
        for (int x = 0; x < screen.width(); ++x)
            if ((screen.pixel(x, y) & 0xffffff) == 0xff0000)
                box |= QRect(x, y, 1, 1);
    return box;
}

QPoint starNear(const QImage &screen, QPoint around, int radius)
{
    const QPoint peak =
        brightest(screen, QRect(around - QPoint(radius, radius), QSize(2 * radius, 2 * radius)));
    double sum = 0, x = 0, y = 0;
    for (int dy = -6; dy <= 6; ++dy)
        for (int dx = -6; dx <= 6; ++dx) {
            if (!screen.valid(peak + QPoint(dx, dy)))
                continue;
            const QRgb pixel = screen.pixel(peak + QPoint(dx, dy));
            const double light = std::max(0, qGray(pixel) - 40);
            sum += light;
            x += light * (peak.x() + dx);
            y += light * (peak.y() + dy);
        }
    return sum > 0 ? QPoint(qRound(x / sum), qRound(y / sum)) : peak;
}

bool nextTo(std::optional<QPoint> shown, QPoint pointer)
{
    return shown && std::abs(shown->x() - pointer.x()) <= 1 && std::abs(shown->y() - pointer.y()) <= 1;
}

int runAction(const QString &name)
{
    GlintwellProcess later;
    if (!later.start({"--action", name}) || !later.waitForExit())
        return -1;
    if (later.exitCode() != 0)
        qWarning("glintwell --action %s: %s", qPrintable(name),
                 later.process().readAllStandardError().constData());
    return later.exitCode();
}

QRect waitForRedBox(const std::function<QImage()> &screen,
                    const std::function<void(QPoint)> &movePointer, QPoint rest)
{
    // Until this Glintwell answers, a red box on the screen may be one that
    // a Glintwell killed a moment ago left in the last frame.
    if (!QTest::qWaitFor([] { return runAction("show") == 0; }, 10000))
        return {};
    for (int attempt = 0; attempt < 200; ++attempt) {
        // The compositor places the windows, the Control Panel over the
        // Display Window's middle: shown again, the Display Window is placed
        // anew, in front.
        if (attempt % 40 == 39 && runAction("hide") == 0)
            runAction("show");
        const QRect box = redBox(screen());
        if (!box.isEmpty())
            return box;
        movePointer(rest + QPoint(attempt % 2, 0));
        QTest::qWait(100);
    }
    return {};
}

QString followPointerOverPattern(const std::function<QImage()> &screen, QPoint offset, QRect box,
                                 const std::function<bool(QPoint)> &movePointer)
{
    const auto shownAt = [&](QPoint screenPoint) -> std::optional<QPoint> {
        const std::optional<QPoint> place = patternPlaceOf(screen().pixel(screenPoint));
        return place ? std::optional<QPoint>(*place + offset) : std::nullopt;
    };
    int followed = 0;
    for (const QPoint to : {QPoint(1100, 600), QPoint(1150, 120), QPoint(60, 650)}) {
        if (shownAt(to) != to)
            continue; // under one of Glintwell's windows
        const QString where = QStringLiteral("%1, %2").arg(to.x()).arg(to.y());
        if (!movePointer(to))
            return QStringLiteral("the pointer could not be moved to ") + where;
        // The middle cell shows the screen point under the pointer (a point
        // up and left where the capture's origin is truncated).
        if (!QTest::qWaitFor([&] { return nextTo(shownAt(box.center()), to); }, 3000))
            return QStringLiteral("the view did not follow the pointer to ") + where;
        ++followed;
    }
    return followed >= 2 ? QString()
                         : QStringLiteral("only %1 of the test's points lie clear of Glintwell's windows")
                               .arg(followed);
}
