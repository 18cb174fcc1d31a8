/*
 * Converts between screen pictures and linear light frames, crops frames, and finds a frame's
 * brightest 3 x 3 block.
 */
#include "LinearImage.h"

#include "Srgb.h"

#include <QImage>
#include <QRect>

#include <algorithm>
#include <array>

LinearFrame linearFromScreen(const QImage &picture)
{
    LinearFrame image;
    linearFromScreen(picture, image);
    return image;
}

QImage screenFromLinear(const LinearFrame &image)
{
    // The light half way between neighbouring codes: the code of a light
    // is the number of these below it, exactly and without a power law.
    static const std::array<float, 255> between = [] {
        std::array<float, 255> table{};
        for (int code = 1; code < 256; ++code)
            table[std::size_t(code - 1)] = float(srgbToLight((code - 0.5) / 255));
        return table;
    }();
    QImage picture(image.width, image.height, QImage::Format_RGB32);
    // A frame with zero width or height gives a null picture, returned as it is.
    if (picture.isNull())
        return picture;
    for (int y = 0; y < image.height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < image.width; ++x) {
            // upper_bound counts the entries at or below the light: light below between[0] gives
            // code 0, and light at or above between[254] gives 255, which is how light outside 0
            // to 1 is clipped.
            const auto code = int(std::upper_bound(between.begin(), between.end(), image.at(x, y)) - between.begin());
            line[x] = qRgb(code, code, code);
        }
    }
    return picture;
}

LinearFrame cropped(const LinearFrame &image, QRect rectangle)
{
    const QRect inside = rectangle.intersected(QRect(0, 0, image.width, image.height));
    LinearFrame part;
    // A rectangle wholly outside the frame gives an empty frame with zero size.
    if (inside.isEmpty())
        return part;
    part.width = inside.width();
    part.height = inside.height();
    part.whiteLevel = image.whiteLevel;
    part.electronsPerUnit = image.electronsPerUnit;
    part.samples.reserve(std::size_t(part.width) * std::size_t(part.height));
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        // Each row of the overlap is copied whole, so the part keeps the source's row order.
        const auto row = image.samples.begin() + std::ptrdiff_t(y) * image.width + inside.left();
        part.samples.insert(part.samples.end(), row, row + part.width);
    }
    return part;
}

QPoint brightestSpot(const LinearFrame &image)
{
    // Sums of three down each column, then of three such sums across.
    std::vector<float> down(std::size_t(image.width));
    QPoint spot(image.width / 2, image.height / 2);
    float best = -1;
    // Centres on the border rows and columns are never tried, and ties keep the first sum found,
    // topmost and then leftmost.
    for (int y = 1; y + 1 < image.height; ++y) {
        for (int x = 0; x < image.width; ++x)
            down[std::size_t(x)] = image.at(x, y - 1) + image.at(x, y) + image.at(x, y + 1);
        for (int x = 1; x + 1 < image.width; ++x) {
            // A lone hot pixel of 1 on black sums to 1, while a core of nine pixels at 0.3 sums to
            // 2.7 and wins.
            const float sum = down[std::size_t(x - 1)] + down[std::size_t(x)] + down[std::size_t(x + 1)];
            if (sum > best) {
                best = sum;
                spot = QPoint(x, y);
            }
        }
    }
    return spot;
}
