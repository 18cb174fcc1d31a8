#include "MeasureCommand.h"

#include "focus/FrameFile.h"
#include "focus/FrameMeasure.h"
#include "focus/StarMeasure.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <cstdio>
#include <optional>

const char *const kMeasureUsage =
    "Usage: glintwell measure FILE [--at X,Y] [--bahtinov] [--json]\n"
    "Measure a star of a saved frame as the Focus Meter does, with no display:\n"
    "the star nearest X,Y (the brightest star without --at), or with --bahtinov\n"
    "the spikes of a Bahtinov mask round it. PNG, JPEG, TIFF and FITS; 16-bit\n"
    "and FITS frames are taken as linear, 8-bit ones as sRGB like the screen.\n"
    "X,Y are the frame's pixels counted from 0 at the first pixel the file\n"
    "stores (the top left; the bottom left of a FITS frame as FITS viewers\n"
    "show it).\n"
    "\n"
    "  --at X,Y     measure round this pixel\n"
    "  --bahtinov   the focus error from a Bahtinov mask's pattern, in pixels\n"
    "  --json       print one JSON object instead of text\n"
    "\n"
    "Exit status: 0 measured, 2 wrong usage, 3 no such file or it cannot be\n"
    "read, 4 not a picture it can read, 5 no star or no mask pattern found.\n";

namespace {
struct Request {
    QString file;
    std::optional<QPointF> at;
    bool bahtinov = false;
    bool json = false;
    bool help = false;
    QString error;
};

Request parse(int argc, char **argv)
{
    Request request;
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            request.help = true;
        } else if (argument == QLatin1String("--bahtinov")) {
            request.bahtinov = true;
        } else if (argument == QLatin1String("--json")) {
            request.json = true;
        } else if (argument == QLatin1String("--at") || argument.startsWith(QLatin1String("--at="))) {
            QString value = argument.mid(5);
            if (argument == QLatin1String("--at")) {
                if (++i >= argc) {
                    request.error = QStringLiteral("--at wants X,Y");
                    return request;
                }
                value = QString::fromLocal8Bit(argv[i]);
            }
            const QStringList parts = value.split(QLatin1Char(','));
            bool xOk = false, yOk = false;
            const double x = parts.size() == 2 ? parts[0].toDouble(&xOk) : 0;
            const double y = parts.size() == 2 ? parts[1].toDouble(&yOk) : 0;
            if (!xOk || !yOk || !std::isfinite(x) || !std::isfinite(y)) {
                request.error = QStringLiteral("--at wants X,Y in pixels, for example 812,455; got \"%1\"").arg(value);
                return request;
            }
            request.at = QPointF(x, y);
        } else if (argument.startsWith(QLatin1Char('-')) && argument != QLatin1String("-")) {
            request.error = QStringLiteral("unknown option \"%1\"").arg(argument);
            return request;
        } else if (request.file.isEmpty()) {
            request.file = argument;
        } else {
            request.error = QStringLiteral("one file at a time; \"%1\" is one too many").arg(argument);
            return request;
        }
    }
    if (request.file.isEmpty() && !request.help)
        request.error = QStringLiteral("which file? See glintwell measure --help");
    return request;
}

int refuse(const QString &message, int status)
{
    std::fprintf(stderr, "glintwell measure: %s\n", qPrintable(message));
    return status;
}

// The live meter's words, said of a spot in a frame instead of the pointer.
QString whyNoStar(NoStarReason reason)
{
    const QString why = QString::fromLatin1(noStarText(reason));
    const QString roundThePointer = QStringLiteral("No star round the pointer: ");
    return why.startsWith(roundThePointer) ? QStringLiteral("no star there: ") + why.mid(roundThePointer.size()) : why;
}

double rounded(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

QJsonObject starJson(const StarMeasurement &star)
{
    return {{QStringLiteral("x"), rounded(star.centre.x(), 2)},
            {QStringLiteral("y"), rounded(star.centre.y(), 2)},
            {QStringLiteral("hfd"), rounded(star.hfd, 3)},
            {QStringLiteral("fwhm"), star.fwhm > 0 ? QJsonValue(rounded(star.fwhm, 3)) : QJsonValue()},
            {QStringLiteral("peak"), screenValueOf(star.peak)}, // as the Focus Meter shows it
            {QStringLiteral("saturated"), star.saturated},
            {QStringLiteral("snr"), rounded(star.snr, 1)}};
}

QString starText(const StarMeasurement &star)
{
    return QStringLiteral("star at %1, %2\nHFD        %3 px\nFWHM       %4\npeak       %5\n"
                          "saturated  %6\nSNR        %7\n")
        .arg(star.centre.x(), 0, 'f', 2)
        .arg(star.centre.y(), 0, 'f', 2)
        .arg(star.hfd, 0, 'f', 2)
        .arg(star.fwhm > 0 ? QString::number(star.fwhm, 'f', 2) + QStringLiteral(" px") : QStringLiteral("-"))
        .arg(screenValueOf(star.peak))
        .arg(star.saturated)
        .arg(star.snr, 0, 'f', 0);
}

double degrees(double radians)
{
    return radians * 180 / 3.14159265358979323846;
}

QJsonObject patternJson(const BahtinovMeasurement &pattern)
{
    QJsonArray spikes;
    for (const BahtinovSpike &spike : pattern.spikes)
        spikes.append(QJsonObject{{QStringLiteral("angle"), rounded(degrees(spike.angle), 3)},
                                  {QStringLiteral("x"), rounded(spike.through.x(), 3)},
                                  {QStringLiteral("y"), rounded(spike.through.y(), 3)},
                                  {QStringLiteral("sigma"), rounded(spike.sigma, 3)}});
    return {{QStringLiteral("focus_error"), rounded(pattern.focusError, 3)},
            {QStringLiteral("crossing_x"), rounded(pattern.crossing.x(), 3)},
            {QStringLiteral("crossing_y"), rounded(pattern.crossing.y(), 3)},
            {QStringLiteral("spikes"), spikes}};
}

QString patternText(const BahtinovMeasurement &pattern)
{
    return QStringLiteral("focus error  %1 px\ncrossing at  %2, %3\nspikes at    %4, %5, %6 degrees\n")
        .arg(pattern.focusError >= 0 ? QStringLiteral("+") + QString::number(pattern.focusError, 'f', 2)
                                     : QString::number(pattern.focusError, 'f', 2))
        .arg(pattern.crossing.x(), 0, 'f', 2)
        .arg(pattern.crossing.y(), 0, 'f', 2)
        .arg(degrees(pattern.spikes[0].angle), 0, 'f', 2)
        .arg(degrees(pattern.spikes[1].angle), 0, 'f', 2)
        .arg(degrees(pattern.spikes[2].angle), 0, 'f', 2);
}
} // namespace

int runMeasureCommand(int argc, char **argv)
{
    // Image format plugins need an application object; no display does.
    QCoreApplication application(argc, argv);
    const Request request = parse(argc, argv);
    if (request.help) {
        std::fputs(kMeasureUsage, stdout);
        return MeasureStatus::kMeasured;
    }
    if (!request.error.isEmpty())
        return refuse(request.error, MeasureStatus::kUsage);

    const FrameFile frame = loadFrameFile(request.file);
    if (frame.problem == FrameFile::Problem::NotFound)
        return refuse(request.file + QStringLiteral(": ") + frame.message, MeasureStatus::kNoFile);
    if (frame.problem != FrameFile::Problem::None)
        return refuse(request.file + QStringLiteral(": ") + frame.message, MeasureStatus::kNotAPicture);
    if (frame.light.width < 3 || frame.light.height < 3)
        return refuse(request.file + QStringLiteral(": too small to hold a star"), MeasureStatus::kNothingFound);
    if (request.at && (request.at->x() < 0 || request.at->y() < 0 || request.at->x() > frame.light.width - 1 ||
                       request.at->y() > frame.light.height - 1))
        return refuse(QStringLiteral("--at %1,%2 lies outside the frame of %3 x %4 pixels")
                          .arg(request.at->x())
                          .arg(request.at->y())
                          .arg(frame.light.width)
                          .arg(frame.light.height),
                      MeasureStatus::kUsage);
    const QPointF at = request.at ? *request.at : QPointF(brightestSpot(frame.light));

    QJsonObject json{{QStringLiteral("file"), request.file},
                     {QStringLiteral("mode"), request.bahtinov ? QStringLiteral("bahtinov") : QStringLiteral("star")},
                     {QStringLiteral("linear"), frame.linear}};
    QString text;
    if (request.bahtinov) {
        const BahtinovMeasurement pattern = measureBahtinovInFrame(frame.light, at);
        if (!pattern.found)
            return refuse(request.file + QStringLiteral(": ") + pattern.problem, MeasureStatus::kNothingFound);
        const QJsonObject numbers = patternJson(pattern);
        for (auto it = numbers.begin(); it != numbers.end(); ++it)
            json.insert(it.key(), it.value());
        text = patternText(pattern);
    } else {
        const StarMeasurement star = measureStar(frame.light, at);
        if (!star.found)
            return refuse(request.file + QStringLiteral(": ") + whyNoStar(star.reason), MeasureStatus::kNothingFound);
        const QJsonObject numbers = starJson(star);
        for (auto it = numbers.begin(); it != numbers.end(); ++it)
            json.insert(it.key(), it.value());
        text = starText(star);
    }
    if (request.json)
        std::fputs(QJsonDocument(json).toJson(QJsonDocument::Compact).append('\n').constData(), stdout);
    else
        std::fputs(qPrintable(text), stdout);
    return MeasureStatus::kMeasured;
}
