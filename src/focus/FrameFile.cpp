#include "FrameFile.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

#include <fitsio.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
// FITS files begin with this card, whatever their name.
bool looksLikeFits(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(9) == "SIMPLE  =";
}

FrameFile failed(FrameFile::Problem problem, const QString &message)
{
    FrameFile frame;
    frame.problem = problem;
    frame.message = message;
    return frame;
}

QString fitsError(int status)
{
    char text[FLEN_STATUS] = {};
    fits_get_errstatus(status, text);
    return QString::fromLatin1(text);
}

// The first image of the file with two or more axes: the primary array, or
// an extension after an empty primary (as compressed images are stored).
FrameFile readFits(const QString &path)
{
    fitsfile *file = nullptr;
    int status = 0;
    // The disk-file form takes the name as it stands: fits_open_file would
    // read brackets, "!" and URLs in it as instructions.
    if (fits_open_diskfile(&file, QFile::encodeName(path).constData(), READONLY, &status))
        return failed(FrameFile::Problem::Unreadable,
                      QStringLiteral("not a FITS file it can read (%1)").arg(fitsError(status)));
    FrameFile frame;
    int hdus = 0;
    fits_get_num_hdus(file, &hdus, &status);
    int naxis = 0, bitpix = 0;
    long axes[3] = {0, 0, 0};
    bool found = false;
    for (int hdu = 1; hdu <= hdus && !status && !found; ++hdu) {
        int type = 0;
        fits_movabs_hdu(file, hdu, &type, &status);
        if (status || type != IMAGE_HDU)
            continue;
        fits_get_img_param(file, 3, &bitpix, &naxis, axes, &status);
        found = !status && naxis >= 2 && axes[0] > 0 && axes[1] > 0;
    }
    // Room for any camera's frame; a header that claims more is refused
    // before memory is set aside for it.
    constexpr double kMostPixels = 1 << 27;
    if (status || !found || double(axes[0]) * double(axes[1]) > kMostPixels) {
        frame = failed(FrameFile::Problem::Unreadable,
                       status ? QStringLiteral("a FITS file it cannot read (%1)").arg(fitsError(status))
                              : QStringLiteral("a FITS file without a two-dimensional image it can read"));
        int closing = 0;
        fits_close_file(file, &closing);
        return frame;
    }
    // A colour cube's first three planes are its channels.
    const long planes = naxis >= 3 ? std::clamp(axes[2], 1L, 3L) : 1;
    const std::size_t count = std::size_t(axes[0]) * std::size_t(axes[1]);
    std::vector<float> plane(count);
    frame.light.width = int(axes[0]);
    frame.light.height = int(axes[1]);
    frame.light.samples.assign(count, 0.0f);
    for (long p = 1; p <= planes && !status; ++p) {
        long first[3] = {1, 1, p};
        int anyNull = 0;
        float nothing = 0;
        fits_read_pix(file, TFLOAT, first, LONGLONG(count), &nothing, plane.data(), &anyNull, &status);
        // Blank pixels (NaN in floating point frames) are left dark.
        for (std::size_t i = 0; i < count; ++i)
            frame.light.samples[i] += std::isfinite(plane[i]) ? plane[i] / float(planes) : 0.0f;
    }
    int closing = 0;
    fits_close_file(file, &closing);
    if (status)
        return failed(FrameFile::Problem::Unreadable,
                      QStringLiteral("a FITS file whose image cannot be read (%1)").arg(fitsError(status)));

    // Integers over their type's whole range (after BZERO, as cameras store
    // unsigned 16-bit values); floating point as it stands up to 1.
    double full = 1;
    if (bitpix == BYTE_IMG)
        full = 255;
    else if (bitpix == SHORT_IMG)
        full = 65535;
    else if (bitpix == LONG_IMG)
        full = 4294967295.0;
    else
        full = std::max(1.0, double(*std::max_element(frame.light.samples.begin(), frame.light.samples.end())));
    for (float &sample : frame.light.samples)
        sample = float(sample / full);
    frame.linear = true;
    return frame;
}

bool sixteenBits(QImage::Format format)
{
    switch (format) {
    case QImage::Format_Grayscale16:
    case QImage::Format_RGBX64:
    case QImage::Format_RGBA64:
    case QImage::Format_RGBA64_Premultiplied:
        return true;
    default:
        return false;
    }
}

FrameFile readPicture(const QString &path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    // Large enough for any camera's frame, small enough to refuse a file
    // that claims more than memory holds.
    QImageReader::setAllocationLimit(1024);
    const QImage picture = reader.read();
    if (picture.isNull())
        return failed(FrameFile::Problem::Unreadable,
                      QStringLiteral("not a picture it can read (PNG, JPEG, TIFF or FITS): %1")
                          .arg(reader.errorString()));
    if (!sixteenBits(picture.format())) {
        FrameFile frame;
        frame.light = linearFromScreen(picture);
        return frame;
    }
    const QImage wide = picture.convertToFormat(QImage::Format_RGBX64);
    FrameFile frame;
    frame.linear = true;
    frame.light.width = wide.width();
    frame.light.height = wide.height();
    frame.light.samples.resize(std::size_t(wide.width()) * std::size_t(wide.height()));
    float *to = frame.light.samples.data();
    for (int y = 0; y < wide.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgba64 *>(wide.constScanLine(y));
        for (int x = 0; x < wide.width(); ++x)
            *to++ = float((line[x].red() + line[x].green() + line[x].blue()) / (3 * 65535.0));
    }
    return frame;
}
} // namespace

FrameFile loadFrameFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return failed(FrameFile::Problem::NotFound, QStringLiteral("no such file"));
    if (!info.isFile() || !info.isReadable())
        return failed(FrameFile::Problem::NotFound,
                      info.isDir() ? QStringLiteral("a folder, not a file") : QStringLiteral("cannot be read"));
    return looksLikeFits(path) ? readFits(path) : readPicture(path);
}
