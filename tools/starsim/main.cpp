// starsim: a synthetic Live View. A dark window shows one star with a
// Gaussian profile, or the ring of a defocused one, stored through the sRGB
// curve as a camera's picture is. It can drift steadily and sit in noise,
// for trying Glintwell's Auto Track and Focus Meter and for the end-to-end
// tests.

#include "StarWindow.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QRegularExpression>

#include <cmath>
#include <cstdio>
#include <optional>

namespace {
// Result of parse: a non-empty error means main stops with it; otherwise helpOnly or settings
// decide what runs.
struct Options {
    StarSettings settings;
    QString error;
    bool helpOnly = false;
};

// Returns nullopt both for text that is not a number and for values such as "inf" or "nan", so
// callers need only check ranges.
std::optional<double> number(const QString &text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Registers the options on the caller's parser, which main later uses for helpText, then validates
// them in order; it returns at the first error, leaving settings partly filled.
Options parse(QCommandLineParser &parser, const QStringList &arguments)
{
    const QCommandLineOption geometry(
        QStringLiteral("geometry"),
        QStringLiteral("Content area of the window, WxH or WxH+X+Y (default 400x300+700+300)."),
        QStringLiteral("WxH+X+Y"));
    const QCommandLineOption sigma(QStringLiteral("sigma"),
                                   QStringLiteral("Width of the star's Gaussian profile in points "
                                                  "(default 2)."),
                                   QStringLiteral("points"));
    const QCommandLineOption peak(QStringLiteral("peak"),
                                  QStringLiteral("Screen value at the star's centre, 0 to 255 "
                                                 "(default 255)."),
                                  QStringLiteral("level"));
    const QCommandLineOption driftX(QStringLiteral("drift-x"),
                                    QStringLiteral("Drift to the right in points per second "
                                                   "(negative: to the left; default 0)."),
                                    QStringLiteral("speed"));
    const QCommandLineOption driftY(QStringLiteral("drift-y"),
                                    QStringLiteral("Drift downwards in points per second "
                                                   "(negative: upwards; default 0)."),
                                    QStringLiteral("speed"));
    const QCommandLineOption noise(QStringLiteral("noise"),
                                   QStringLiteral("Standard deviation of the Gaussian noise, in "
                                                  "percent of full light (default 0)."),
                                   QStringLiteral("percent"));
    const QCommandLineOption ring(QStringLiteral("ring"),
                                  QStringLiteral("Radius of a defocused star's ring (\"donut\") "
                                                 "in points; 0 for a focused star (default 0)."),
                                  QStringLiteral("points"));
    const QCommandLineOption star(QStringLiteral("star"),
                                  QStringLiteral("Start position of the star in window points "
                                                 "(default the window's centre)."),
                                  QStringLiteral("X,Y"));
    const QCommandLineOption bahtinov(
        QStringLiteral("bahtinov"),
        QStringLiteral("Show the pattern of a Bahtinov focusing mask instead of a plain star: "
                       "the middle spike passes this many points beside the star (0 in focus; "
                       "the sign tells the side)."),
        QStringLiteral("offset"));
    const QCommandLineOption spikeAngle(QStringLiteral("spike-angle"),
                                        QStringLiteral("Direction of the middle spike in degrees, "
                                                       "clockwise from the right (default 20)."),
                                        QStringLiteral("degrees"));
    const QCommandLineOption maskAngle(QStringLiteral("mask-angle"),
                                       QStringLiteral("Angle between the outer spikes in degrees "
                                                      "(default 30)."),
                                       QStringLiteral("degrees"));
    parser.setApplicationDescription(
        QStringLiteral("A dark window with one drifting star. Prints \"star <x> <y>\", the star's "
                       "global position in points, on every frame (20 a second)."));
    const QCommandLineOption onTop(QStringLiteral("on-top"),
                                   QStringLiteral("Keep the window above every other window."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Shows these options."));
    parser.addOptions({help, geometry, sigma, peak, ring, driftX, driftY, noise, star, bahtinov,
                       spikeAngle, maskAngle, onTop});

    Options options;
    // A failed parse, such as an unknown option or a missing value, is reported with Qt's own
    // message.
    if (!parser.parse(arguments)) {
        options.error = parser.errorText();
        return options;
    }
    // Every option takes a named value, so any free word is a mistake; only the first is quoted.
    if (!parser.positionalArguments().isEmpty()) {
        options.error = QStringLiteral("unexpected argument \"%1\"; see --help.")
                            .arg(parser.positionalArguments().constFirst());
        return options;
    }
    // Help is noted but checking continues, so "--help --peak 300" still reports the bad peak.
    options.helpOnly = parser.isSet(help);
    StarSettings &s = options.settings;
    if (parser.isSet(geometry)) {
        // "400x300+700+300" captures 400, 300, 700 and 300; "640x480" leaves captures 3 and 4
        // empty, so the default position is kept.
        static const QRegularExpression form(QStringLiteral(R"(^(\d+)x(\d+)(?:\+(-?\d+)\+(-?\d+))?$)"));
        const QRegularExpressionMatch match = form.match(parser.value(geometry));
        const int width = match.captured(1).toInt();
        const int height = match.captured(2).toInt();
        // toInt yields 0 for an empty or too-long capture, so oversized digits like
        // "99999999999x10" fail the width test as well.
        if (!match.hasMatch() || width < 1 || height < 1 || width > 16384 || height > 16384) {
            options.error = QStringLiteral("--geometry wants WxH or WxH+X+Y with a size from 1 to "
                                           "16384, for example 400x300+700+300; got \"%1\".")
                                .arg(parser.value(geometry));
            return options;
        }
        s.geometry.setSize(QSize(width, height));
        if (!match.captured(3).isEmpty())
            s.geometry.moveTopLeft(QPoint(match.captured(3).toInt(), match.captured(4).toInt()));
    }
    // The default start is taken after the geometry is read so it follows a custom size; 640x480
    // gives (320,240). A later --star overrides it.
    s.start = QRectF(QPointF(), s.geometry.size()).center();

    // Each numeric option, where its value goes and the range it accepts.
    struct Real {
        // A reference to the option object declared above, which lives for the rest of parse.
        const QCommandLineOption &option;
        double *value;
        double lowest;
        double highest;
    };
    // The drift speeds go into locals first because s.drift is a QPointF and is built from both at
    // the end.
    double speedX = 0;
    double speedY = 0;
    // Ranges are inclusive; for example, --mask-angle accepts 5 through 90, and --bahtinov doubles
    // as the pattern's offset.
    const Real reals[] = {
        {sigma, &s.sigma, 0.1, 1000},
        {peak, &s.peak, 0, 255},
        {ring, &s.ring, 0, 1000},
        {driftX, &speedX, -1e4, 1e4},
        {driftY, &speedY, -1e4, 1e4},
        {noise, &s.noise, 0, 100},
        {bahtinov, &s.bahtinovOffset, -1000, 1000},
        {spikeAngle, &s.spikeAngle, -360, 360},
        {maskAngle, &s.maskAngle, 5, 90},
    };
    // Only options given on the command line overwrite the StarSettings defaults.
    for (const Real &real : reals) {
        if (!parser.isSet(real.option))
            continue;
        // The first name of each of these options is its long name, used in the message, for
        // example "sigma".
        const QString name = real.option.names().constFirst();
        const std::optional<double> value = number(parser.value(real.option));
        // "--peak 300" gives: --peak wants a number from 0 to 255; got "300". Values already
        // accepted stay written, but the error makes main stop anyway.
        if (!value || *value < real.lowest || *value > real.highest) {
            options.error = QStringLiteral("--%1 wants a number from %2 to %3; got \"%4\".")
                                .arg(name)
                                .arg(real.lowest)
                                .arg(real.highest)
                                .arg(parser.value(real.option));
            return options;
        }
        *real.value = *value;
    }
    s.drift = QPointF(speedX, speedY);
    // Giving --bahtinov at all selects the mask pattern, even with offset 0, which shows the
    // in-focus pattern.
    s.bahtinov = parser.isSet(bahtinov);
    s.onTop = parser.isSet(onTop);

    if (parser.isSet(star)) {
        const QStringList parts = parser.value(star).split(QLatin1Char(','));
        // Exactly one comma is required; "200" or "1,2,3" give nullopt and the error below. Any
        // finite pair is accepted.
        const std::optional<double> x = parts.size() == 2 ? number(parts[0]) : std::nullopt;
        const std::optional<double> y = parts.size() == 2 ? number(parts[1]) : std::nullopt;
        if (!x || !y) {
            options.error = QStringLiteral("--star wants X,Y in window points, for example "
                                           "200,150; got \"%1\".")
                                .arg(parser.value(star));
            return options;
        }
        s.start = QPointF(*x, *y);
    }
    return options;
}
} // namespace

int main(int argc, char **argv)
{
    // Read the options before connecting to the display, so that --help and
    // mistakes are answered anywhere.
    QStringList arguments;
    // argv[0] is kept because QCommandLineParser treats the first element as the program name.
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    QCommandLineParser parser;
    const Options options = parse(parser, arguments);
    if (!options.error.isEmpty()) {
        std::fprintf(stderr, "starsim: %s\n", qPrintable(options.error));
        // Exit code 2 marks a usage error, with the message on stderr.
        return 2;
    }
    if (options.helpOnly) {
        // Without an application object Qt cannot know the program's name.
        std::printf("%s", qPrintable(parser.helpText().replace(
                              QStringLiteral("<executable_name>"), QStringLiteral("starsim"))));
        return 0;
    }

    // Only from here on is a display needed.
    QApplication application(argc, argv);
    StarWindow window(options.settings);
    // Set before show(), since changing window flags on a visible widget hides it.
    window.setWindowFlag(Qt::WindowStaysOnTopHint, options.settings.onTop);
    window.show();
    return application.exec();
}
