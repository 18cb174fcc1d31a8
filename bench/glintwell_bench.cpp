// glintwell-bench: what one refresh tick of the Display Window costs, in
// Normal and in Auto Track mode, on the real X server it runs on.
//
//   glintwell-bench [--iterations N]
//
// First, needing no X server, the Focus Meter's measurements of one square
// round the pointer: a star, and a Bahtinov mask's pattern.
// Prints per case the median and 95th percentile of the tick's CPU time
// (the user-interface thread; the X server's share shows in the wall
// times), the wall times of its parts and the CPU share of a core at ten
// ticks a second, also counted over the whole process.

#include "display/Window1.h"
#include "focus/Bahtinov.h"
#include "focus/StarMeasure.h"
#include "focus/SyntheticStar.h"
#include "platform/DesktopSession.h"
#include "platform/Platform.h"
#include "state/SharedState.h"
#include "support/SyntheticBahtinov.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QScreen>

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <thread>
#include <time.h>
#include <vector>

namespace {
constexpr int kWarmUp = 50;
constexpr int kTicksPerSecond = 10;

struct Case {
    const char *name;
    QSize window;
    int magnification;
};

qint64 cpuNs(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

double percentile(std::vector<qint64> values, double fraction)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t index = std::min(values.size() - 1, std::size_t(fraction * values.size()));
    return values[index] / 1000.0; // in microseconds
}

double median(const std::vector<qint64> &values)
{
    return percentile(values, 0.5);
}

void measure(Window1 &window, const Case &c, bool autoTrack, int iterations)
{
    window.setGeometry(QRect(QPoint(180, 50), c.window));
    QElapsedTimer waited;
    waited.start();
    while ((!window.isExposed() || window.size() != c.window) && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    Module1::N = c.magnification;
    Module1::AutoTrackMode = QLatin1String(autoTrack ? "True" : "False");
    Module1::XIndex = 0;
    Module1::YIndex = 0;
    // Beside the default window, inside the large one.
    platform().warpPointer(QPoint(1400, 700));

    std::vector<qint64> cpu, capture, draw, track, rest, wall;
    qint64 processStart = 0;
    for (int i = 0; i < kWarmUp + iterations; ++i) {
        if (i == kWarmUp)
            processStart = cpuNs(CLOCK_PROCESS_CPUTIME_ID);
        QCoreApplication::processEvents();
        window.forgetDrawnView();
        const qint64 start = cpuNs(CLOCK_THREAD_CPUTIME_ID);
        window.details();
        const qint64 spent = cpuNs(CLOCK_THREAD_CPUTIME_ID) - start;
        if (i < kWarmUp)
            continue;
        const Window1::RefreshTimes &t = window.lastRefreshTimes();
        cpu.push_back(spent);
        capture.push_back(t.captureNs);
        draw.push_back(t.drawNs);
        track.push_back(t.trackNs);
        rest.push_back(t.totalNs - t.captureNs - t.drawNs - t.trackNs);
        wall.push_back(t.totalNs);
    }
    // Every thread (Qt's X event reader too) and the event handling between ticks.
    const double processPerTick = (cpuNs(CLOCK_PROCESS_CPUTIME_ID) - processStart) / 1000.0 / iterations;

    std::printf("%s %s: median %.0f us, p95 %.0f us\n", autoTrack ? "autotrack" : "refresh",
                c.name, median(cpu), percentile(cpu, 0.95));
    std::printf("    wall medians: capture %.0f us, scaling and drawing %.0f us",
                median(capture), median(draw));
    if (autoTrack)
        std::printf(", tracking %.0f us", median(track));
    std::printf(", rest %.0f us, whole tick %.0f us\n", median(rest), median(wall));
    std::printf("    CPU share at %d Hz: %.2f %% of a core (whole process: %.0f us a tick, %.2f %%)\n",
                kTicksPerSecond, median(cpu) * kTicksPerSecond / 1e6 * 100, processPerTick,
                processPerTick * kTicksPerSecond / 1e6 * 100);
    std::fflush(stdout);
}
// The CPU time of finding and measuring a star round the pointer in the
// square that the Focus Meter captures: turning the screen picture into
// linear light, then the measurement, which grows its square from the
// smallest as far as the star needs.
void measureFocus()
{
    struct FocusCase {
        const char *name;
        int side;          // of the captured square, pixels
        double sigma;      // of the star, pixels
        double beta;       // above 1: a Moffat star
        double ringRadius; // above 0: a donut
    };
    const FocusCase cases[] = {
        {"smallest square 48x48 px, focused star (FWHM 4.7)", 48, 2, 0, 0},
        {"smallest square 48x48 px, Moffat 2.5 star (FWHM 4.7)", 48, 2, 2.5, 0},
        {"square 128x128 px, donut of radius 20", 128, 2.5, 0, 20},
        {"largest square 256x256 px, donut of radius 30", 256, 3, 0, 30},
        {"largest square 256x256 px, star of FWHM 40", 256, 17, 0, 0},
        {"largest square 256x256 px, star filling it (FWHM 60)", 256, 25.5, 0, 0},
        {"largest square 256x256 px, no star", 256, 2, 0, 0},
    };
    constexpr int kMeasurements = 1000;
    LinearFrame frame;
    for (const FocusCase &c : cases) {
        SyntheticStar star;
        star.centre = QPointF(c.side / 2.0 - 0.3, c.side / 2.0 + 0.2);
        star.sigma = c.sigma;
        star.beta = c.beta;
        star.ringRadius = c.ringRadius;
        star.amplitude = std::strstr(c.name, "no star") ? 0 : 0.4;
        star.sky = 0.03;
        star.noise = 0.4 / 30;
        const QImage picture = renderSyntheticStar(QSize(c.side, c.side), star);
        const QPointF pointer(c.side / 2, c.side / 2);
        std::vector<qint64> conversion, measurement;
        for (int i = 0; i < kWarmUp + kMeasurements; ++i) {
            const qint64 start = cpuNs(CLOCK_THREAD_CPUTIME_ID);
            linearFromScreen(picture, frame);
            const qint64 converted = cpuNs(CLOCK_THREAD_CPUTIME_ID);
            const StarMeasurement measured = measureStar(frame, pointer);
            const qint64 end = cpuNs(CLOCK_THREAD_CPUTIME_ID);
            if (i == 0 && measured.found == (star.amplitude == 0))
                std::fprintf(stderr, "glintwell-bench: unexpected result in \"%s\": %s\n", c.name,
                             noStarText(measured.reason));
            if (i >= kWarmUp) {
                conversion.push_back(converted - start);
                measurement.push_back(end - converted);
            }
        }
        std::printf("measure %s: median %.0f us, p95 %.0f us (and %.0f us to linear light)\n", c.name,
                    median(measurement), percentile(measurement, 0.95), median(conversion));
    }
    std::fflush(stdout);
}

// The CPU time of finding a Bahtinov mask's spikes and the focus error in
// the square, from the screen's pixels as light.
void measureBahtinovPatterns()
{
    struct PatternCase {
        const char *name;
        int side;         // pixels
        double maskAngle; // degrees between the outer spikes
        double noise;     // linear light
    };
    const PatternCase cases[] = {
        {"128x128 px, mask 40 deg", 128, 40, 0.004},
        {"256x256 px, mask 20 deg", 256, 20, 0.004},
        {"256x256 px, mask 45 deg, noisy sky", 256, 45, 0.01},
    };
    constexpr int kMeasurements = 500;
    for (const PatternCase &c : cases) {
        SyntheticBahtinov pattern;
        pattern.star = QPointF(c.side / 2.0 - 1.3, c.side / 2.0 + 0.6);
        pattern.angle = 0.6;
        pattern.maskAngle = c.maskAngle * std::numbers::pi / 180;
        pattern.offset = 2.4;
        pattern.noise = c.noise;
        const QImage picture = renderBahtinov(QSize(c.side, c.side), pattern);
        std::vector<qint64> cpu;
        for (int i = 0; i < kWarmUp + kMeasurements; ++i) {
            const qint64 start = cpuNs(CLOCK_THREAD_CPUTIME_ID);
            const BahtinovMeasurement measured = measureBahtinov(linearFromScreen(picture));
            const qint64 spent = cpuNs(CLOCK_THREAD_CPUTIME_ID) - start;
            if (!measured.found)
                std::fprintf(stderr, "glintwell-bench: no pattern found in \"%s\"\n", c.name);
            if (i >= kWarmUp)
                cpu.push_back(spent);
        }
        std::printf("bahtinov %s: median %.0f us, p95 %.0f us\n", c.name, median(cpu), percentile(cpu, 0.95));
    }
    std::fflush(stdout);
}
} // namespace

int main(int argc, char **argv)
{
    // Asked for help, answer before measuring anything.
    const bool helpOnly = std::any_of(argv + 1, argv + argc, [](const char *argument) {
        return std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0;
    });
    if (helpOnly) {
        std::printf("Usage: glintwell-bench [--iterations N]\n"
                    "Times the star measurement and the Bahtinov analysis, then one Display\n"
                    "Window refresh tick on the X server of DISPLAY for a few window sizes\n"
                    "and magnifications, in Normal and Auto Track mode. What the running\n"
                    "program costs beside xzoom is measured by bench/live_cost.py (see\n"
                    "bench/README.md).\n\n"
                    "  --iterations N  ticks measured per case (default 500)\n"
                    "  -h, --help      this text\n");
        return 0;
    }
    measureFocus();
    measureBahtinovPatterns();
    const SessionCheck session = checkDesktopSession();
    if (!session.problem.isEmpty()) {
        std::fprintf(stderr, "glintwell-bench: %s\n", qPrintable(session.problem));
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication application(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption iterationsOption(QStringLiteral("iterations"),
                                              QStringLiteral("Ticks measured per case (default 500)."),
                                              QStringLiteral("N"), QStringLiteral("500"));
    parser.addHelpOption();
    parser.addOption(iterationsOption);
    parser.process(application);
    bool ok = false;
    const int iterations = parser.value(iterationsOption).toInt(&ok);
    if (!ok || iterations < 1) {
        std::fprintf(stderr, "glintwell-bench: --iterations wants a whole number of 1 or more\n");
        return 2;
    }

    QString whyNot;
    std::unique_ptr<Platform> desktop = createDesktopPlatform(&whyNot);
    if (!desktop) {
        std::fprintf(stderr, "glintwell-bench: %s\n", qPrintable(whyNot));
        return 2;
    }
    const PlatformScope platformInUse(std::move(desktop));
    Module1::initScreen();

    const QScreen *screen = QGuiApplication::primaryScreen();
    std::printf("glintwell-bench: %d ticks per case after %d to warm up; screen %dx%d at scale %g; "
                "%u cores\n",
                iterations, kWarmUp, screen->size().width(), screen->size().height(),
                Module1::ScaleFactor, std::thread::hardware_concurrency());

    Module1::w = new Window1;
    Module1::w->Timer1.stop(); // the benchmark drives the ticks
    Module1::w->show();

    const Case cases[] = {
        {"default 510x334 at magnification 10", QSize(510, 334), 10},
        {"1920x1080 at magnification 10", QSize(1920, 1080), 10},
        {"default 510x334 at magnification 3", QSize(510, 334), 3},
        {"4000x3000, mostly beyond the screen, at magnification 10", QSize(4000, 3000), 10},
    };
    for (bool autoTrack : {false, true})
        for (const Case &c : cases)
            measure(*Module1::w, c, autoTrack, iterations);
    return 0;
}
