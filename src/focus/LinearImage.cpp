#include "LinearImage.h"

#include "Srgb.h"

#include <QImage>
#include <QRect>

#include <algorithm>
#include <array>

LinearImage linearFromScreen(const QImage &picture)
{
    static const std::array<float, 256> light = [] {
        std::array<float, 256> table{};
        for (int code = 0; code < 256; ++code)
            table[std::size_t(code)] = float(srgbToLight(code / 255.0));
        return table;
    }();
    const QImage rgb = picture.format() == QImage::Format_RGB32 || picture.format() == QImage::Format_ARGB32
                           ? picture
                           : picture.convertToFormat(QImage::Format_RGB32);
    LinearImage image;
    if (rgb.isNull())
        return image;
    image.width = rgb.width();
    image.height = rgb.height();
    image.samples.resize(std::size_t(image.width) * std::size_t(image.height));
    float *to = image.samples.data();
    for (int y = 0; y < image.height; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = 0; x < image.width; ++x)
            *to++ = (light[std::size_t(qRed(line[x]))] + light[std::size_t(qGreen(line[x]))] +
                     light[std::size_t(qBlue(line[x]))]) * (1.0f / 3);
    }
    return image;
}

QImage screenFromLinear(const LinearImage &image)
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
    if (picture.isNull())
        return picture;
    for (int y = 0; y < image.height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < image.width; ++x) {
            const auto code = int(std::upper_bound(between.begin(), between.end(), image.at(x, y)) - between.begin());
            line[x] = qRgb(code, code, code);
        }
    }
    return picture;
}

LinearImage cropped(const LinearImage &image, QRect rectangle)
{
    const QRect inside = rectangle.intersected(QRect(0, 0, image.width, image.height));
    LinearImage part;
    if (inside.isEmpty())
        return part;
    part.width = inside.width();
    part.height = inside.height();
    part.samples.reserve(std::size_t(part.width) * std::size_t(part.height));
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        const auto row = image.samples.begin() + std::ptrdiff_t(y) * image.width + inside.left();
        part.samples.insert(part.samples.end(), row, row + part.width);
    }
    return part;
}

QPoint brightestSpot(const LinearImage &image)
{
    // Sums of three down each column, then of three such sums across.
    std::vector<float> down(std::size_t(image.width));
    QPoint spot(image.width / 2, image.height / 2);
    float best = -1;
    for (int y = 1; y + 1 < image.height; ++y) {
        for (int x = 0; x < image.width; ++x)
            down[std::size_t(x)] = image.at(x, y - 1) + image.at(x, y) + image.at(x, y + 1);
        for (int x = 1; x + 1 < image.width; ++x) {
            const float sum = down[std::size_t(x - 1)] + down[std::size_t(x)] + down[std::size_t(x + 1)];
            if (sum > best) {
                best = sum;
                spot = QPoint(x, y);
            }
        }
    }
    return spot;
}
