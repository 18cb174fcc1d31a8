// glintwell measure on frames written here in each format, run as the real
// program with no display at all.

#include "focus/SyntheticStar.h"
#include "shell/MeasureCommand.h"
#include "support/SyntheticBahtinov.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <fitsio.h>

#include <cmath>
#include <functional>
#include <numbers>

namespace {
// The glintwell program built alongside the tests; GLINTWELL_BINARY_DIR comes from the build as a
// string literal and is joined to "/glintwell" by literal concatenation.
const QString kGlintwell = QStringLiteral(GLINTWELL_BINARY_DIR "/glintwell");
constexpr QSize kFrame(400, 300);
constexpr QPointF kStar(231.3, 140.6);
constexpr double kSigma = 2.5;
// With kSigma 2.5 this is 2.3548 × 2.5 ≈ 5.89 pixels, which is why plainText looks for an HFD line
// starting "5.".
const double kTrueHfd = 2 * std::sqrt(2 * std::log(2.0)) * kSigma; // a Gaussian's HFD is its FWHM
// Shared by frameLight and trueError, so the rendered pattern and the error it is checked against
// agree.
constexpr double kOffset = 2.6; // the middle spike's, in the patterns

// One run of the command; status keeps -1 when the run times out or crashes, so no MeasureStatus
// comparison can pass on such a run.
struct Run {
    int status = -1;
    QByteArray out;
    QByteArray err;
};

// Runs "glintwell measure" with the given arguments after removing the display variables, so the
// command has to work with no window system at all. It waits up to 30 s; a timeout or an abnormal
// exit returns the default Run.
Run measure(const QStringList &arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"})
        environment.remove(QLatin1String(name));
    process.setProcessEnvironment(environment);
    process.start(kGlintwell, QStringList{QStringLiteral("measure")} + arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit)
        return {};
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

// The frame's light: a star, or its Bahtinov pattern, on a dim sky.
LinearFrame frameLight(bool pattern)
{
    // Every format test renders this same star; spikeHeight 0 leaves the core on the sky with no
    // Bahtinov spikes.
    SyntheticBahtinov look;
    look.star = kStar;
    look.coreSigma = kSigma;
    look.coreHeight = 0.6;
    look.spikeHeight = pattern ? 0.12 : 0;
    look.spikeSigma = 1.6;
    look.angle = 0.5;
    look.maskAngle = 32 * std::numbers::pi / 180;
    look.offset = kOffset;
    look.sky = 0.03;
    return addNoise(renderBahtinovLight(kFrame, look), 0.003, 5);
}

// The expected focus error for frameLight's patterns, from the same angle and offset; the other
// fields of look keep their defaults.
double trueError()
{
    SyntheticBahtinov look;
    look.angle = 0.5;
    look.offset = kOffset;
    return trueFocusError(look, 0.5);
}

// Each sample is clamped to [0, 1] and scaled to 16 bits, e.g. 0.6 becomes lround(39321.0) =
// 39321; anything above 1 saturates at 65535.
QImage sixteenBitGrey(const LinearFrame &light)
{
    QImage picture(light.width, light.height, QImage::Format_Grayscale16);
    for (int y = 0; y < light.height; ++y) {
        // Format_Grayscale16 holds one quint16 per pixel, so each scan line can be written as an
        // array of them.
        auto *line = reinterpret_cast<quint16 *>(picture.scanLine(y));
        for (int x = 0; x < light.width; ++x)
            line[x] = quint16(std::lround(std::clamp(light.at(x, y), 0.0f, 1.0f) * 65535));
    }
    return picture;
}

// A FITS frame: unsigned 16-bit as cameras write it, or 32-bit floating
// point in units of their own. Rows as stored, the first at y 0.
bool writeFits(const QString &path, const LinearFrame &light, bool floating)
{
    QFile::remove(path); // cfitsio makes no file over an old one
    fitsfile *file = nullptr;
    int status = 0;
    // FITS lists the fastest axis first, so the width comes before the height.
    long axes[2] = {light.width, light.height};
    // cfitsio routines do nothing once status is non-zero, so the first failure passes through
    // every later call to the single check at the end.
    fits_create_diskfile(&file, QFile::encodeName(path).constData(), &status);
    fits_create_img(file, floating ? FLOAT_IMG : USHORT_IMG, 2, axes, &status);
    std::vector<unsigned short> integers;
    std::vector<float> reals;
    // Both buffers are filled and only one is written. The integers are clamped and scaled as in
    // sixteenBitGrey; the reals are scaled by 4000 without clamping, so 0.6 is stored as 2400.
    for (float value : light.samples) {
        integers.push_back((unsigned short)std::lround(std::clamp(value, 0.0f, 1.0f) * 65535));
        reals.push_back(value * 4000);
    }
    // FITS pixel coordinates start at 1; the whole frame goes out in one write from the first
    // pixel.
    long first[2] = {1, 1};
    if (floating)
        fits_write_pix(file, TFLOAT, first, LONGLONG(reals.size()), reals.data(), &status);
    else
        fits_write_pix(file, TUSHORT, first, LONGLONG(integers.size()), integers.data(), &status);
    fits_close_file(file, &status);
    // True only when no cfitsio call along the way set status.
    return status == 0;
}

using Writer = std::function<bool(const QString &path, const LinearFrame &light)>;

// The frame as the screen would show it, through screenFromLinear; quality 100 matters for JPEG,
// so its blocks stay as small as Qt makes them.
Writer screenPicture(const char *format)
{
    return [format](const QString &path, const LinearFrame &light) {
        return screenFromLinear(light).save(path, format, 100);
    };
}

// The linear light kept as 16 bits, so the command must report these files as linear.
Writer linearPicture(const char *format)
{
    return [format](const QString &path, const LinearFrame &light) {
        return sixteenBitGrey(light).save(path, format);
    };
}

// Integer FITS only; roundTrip builds its floating-point writer itself.
Writer fitsPicture()
{
    return [](const QString &path, const LinearFrame &light) { return writeFits(path, light, false); };
}

// The formats a star's numbers must survive: as the screen shows it, and
// as a camera saves it.
struct Format {
    const char *name;
    // The name the file gets in the temporary folder; the same name is overwritten by each
    // rendering.
    const char *file;
    Writer writer;
    // What the command's JSON "linear" field must say for this format.
    bool linear;
};

// Each entry is crossed with every row of knownStars and hotPixels, and snrOfKnownStars takes the
// first and third by index, so the order matters.
const Format kFormats[] = {{"8-bit sRGB PNG", "star.png", screenPicture("PNG"), false},
                           {"16-bit TIFF", "star.tiff", linearPicture("TIFF"), true},
                           {"16-bit FITS", "star.fits", fitsPicture(), true}};

// A star at a peak SNR of 30 over a dark grey sky, off the pixel grid by an
// amount that changes with the seed.
SyntheticStar knownStar(QPointF near, double fwhm, double beta, double ring, quint32 seed)
{
    SyntheticStar s;
    // FWHM over 2√(2 ln 2) gives the Gaussian sigma; FWHM 3 gives about 1.274.
    s.sigma = fwhm / 2.3548200450309493;
    s.beta = beta;
    s.ringRadius = ring;
    s.amplitude = 0.4;
    s.sky = 0.03;
    // Noise at a thirtieth of the amplitude: 0.4 / 30 ≈ 0.0133, the peak SNR of 30.
    s.noise = s.amplitude / 30;
    s.electrons = 20000;
    // Seed 1 shifts the centre by (0.37, 0.61), seed 2 by (0.74, 0.22) and seed 3 by (0.11, 0.83),
    // so successive renderings fall at different places within a pixel.
    s.centre = near + QPointF(std::fmod(0.37 * seed, 1.0), std::fmod(0.61 * seed, 1.0));
    return s;
}

// Renders in double precision and narrows each value to float, keeping the order
// renderSyntheticLight returns.
LinearFrame lightOf(QSize size, const SyntheticStar &star, quint32 seed)
{
    LinearFrame frame;
    frame.width = size.width();
    frame.height = size.height();
    for (double value : renderSyntheticLight(size, star, seed))
        frame.samples.push_back(float(value));
    return frame;
}

QJsonObject measuredJson(const Run &run)
{
    // Output that is not a JSON object gives an empty object, so the numeric checks that follow
    // fail rather than crash.
    return QJsonDocument::fromJson(run.out).object();
}
} // namespace

// Lets Writer and Format values travel through QTest's data columns.
Q_DECLARE_METATYPE(Writer)
Q_DECLARE_METATYPE(Format)

class TestMeasureCommand : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void roundTrip_data();
    void roundTrip();
    void plainText();
    void failures_data();
    void failures();
    void knownStars_data();
    void knownStars();
    void snrOfKnownStars_data();
    void snrOfKnownStars();
    void hotPixels_data();
    void hotPixels();

private:
    // One folder for the whole test case; every row writes its files here, replacing those of
    // earlier rows.
    QTemporaryDir folder_;
    QString path(const QString &name) const { return folder_.filePath(name); }
};

void TestMeasureCommand::initTestCase()
{
    QVERIFY(folder_.isValid());
}

// Six rows name picture formats and one names floating-point FITS with brackets in the file name,
// which cfitsio's extended file name syntax treats specially.
void TestMeasureCommand::roundTrip_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<Writer>("writer");
    QTest::addColumn<bool>("linear");
    QTest::newRow("PNG 8-bit") << "frame.png" << screenPicture("PNG") << false;
    QTest::newRow("JPEG") << "frame.jpg" << screenPicture("JPEG") << false;
    QTest::newRow("TIFF 8-bit") << "frame.tif" << screenPicture("TIFF") << false;
    QTest::newRow("PNG 16-bit") << "frame16.png" << linearPicture("PNG") << true;
    QTest::newRow("TIFF 16-bit") << "frame16.tiff" << linearPicture("TIFF") << true;
    QTest::newRow("FITS 16-bit")
        << "frame.fits" << Writer([](const QString &p, const LinearFrame &l) { return writeFits(p, l, false); }) << true;
    QTest::newRow("FITS floating point, odd name")
        << "frame[1].fit" << Writer([](const QString &p, const LinearFrame &l) { return writeFits(p, l, true); }) << true;
}

// The star's numbers and the mask's focus error survive each format, in
// JSON that parses.
void TestMeasureCommand::roundTrip()
{
    QFETCH(QString, name);
    QFETCH(Writer, writer);
    QFETCH(bool, linear);
    // The star frame is measured with no --at, so the command must find the star by itself.
    QVERIFY(writer(path(name), frameLight(false)));
    const Run star = measure({path(name), QStringLiteral("--json")});
    QVERIFY2(star.status == MeasureStatus::kMeasured, star.err.constData());
    QJsonParseError error;
    const QJsonObject numbers = QJsonDocument::fromJson(star.out, &error).object();
    QVERIFY2(error.error == QJsonParseError::NoError, star.out.constData());
    QCOMPARE(numbers.value("file").toString(), path(name));
    QCOMPARE(numbers.value("mode").toString(), QStringLiteral("star"));
    QCOMPARE(numbers.value("linear").toBool(), linear);
    // The centre must lie within 0.1 pixel of kStar and the HFD within 5 % of about 5.89.
    QVERIFY(std::abs(numbers.value("x").toDouble() - kStar.x()) < 0.1);
    QVERIFY(std::abs(numbers.value("y").toDouble() - kStar.y()) < 0.1);
    QVERIFY2(std::abs(numbers.value("hfd").toDouble() / kTrueHfd - 1) < 0.05, star.out.constData());
    QVERIFY(numbers.value("peak").toInt() > 100);
    QVERIFY(numbers.value("snr").toDouble() > 20);

    const QString patternName = QStringLiteral("pattern-") + name;
    QVERIFY(writer(path(patternName), frameLight(true)));
    // The point given, 225,150, lies several pixels from the star at (231.3, 140.6), so the
    // pattern has to be found near it rather than exactly at it.
    const Run mask = measure({path(patternName), QStringLiteral("--bahtinov"), QStringLiteral("--json"),
                              QStringLiteral("--at"), QStringLiteral("225,150")});
    QVERIFY2(mask.status == MeasureStatus::kMeasured, mask.err.constData());
    const QJsonObject pattern = QJsonDocument::fromJson(mask.out).object();
    QCOMPARE(pattern.value("mode").toString(), QStringLiteral("bahtinov"));
    // JPEG's blocks blur the spikes a little.
    const double tolerance = name.endsWith(QLatin1String(".jpg")) ? 0.2 : 0.1;
    QVERIFY2(std::abs(pattern.value("focus_error").toDouble() - trueError()) < tolerance, mask.out.constData());
    QVERIFY(std::abs(pattern.value("crossing_x").toDouble() - kStar.x()) < 0.2);
    // A Bahtinov mask gives three spikes.
    QCOMPARE(pattern.value("spikes").toArray().size(), 3);
}

void TestMeasureCommand::plainText()
{
    QVERIFY(screenPicture("PNG")(path("text.png"), frameLight(false)));
    // The plain text shows one decimal, so the first line must read the x of kStar, 231.3.
    const Run star = measure({path("text.png"), QStringLiteral("--at"), QStringLiteral("230,141")});
    QCOMPARE(star.status, MeasureStatus::kMeasured);
    QVERIFY(star.out.startsWith("star at 231.3"));
    // The column padding is part of the checked text, and any HFD from 5.0 up to just under 6
    // passes.
    QVERIFY(star.out.contains("\nHFD        5."));
    QVERIFY(star.err.isEmpty());
    QVERIFY(screenPicture("PNG")(path("text-pattern.png"), frameLight(true)));
    const Run mask = measure({path("text-pattern.png"), QStringLiteral("--bahtinov")});
    QCOMPARE(mask.status, MeasureStatus::kMeasured);
    QVERIFY2(mask.out.startsWith("focus error  +") &&
                 std::abs(mask.out.mid(13, 5).toDouble() - trueError()) < 0.1,
             mask.out.constData());
    QVERIFY(mask.out.contains("\ncrossing at  231.3"));

    // The statuses are stated where a user looks.
    const Run help = measure({QStringLiteral("--help")});
    QCOMPARE(help.status, MeasureStatus::kMeasured);
    QVERIFY(help.out.startsWith("Usage: glintwell measure FILE"));
    QVERIFY(help.out.contains("Exit status: 0 measured, 2 wrong usage, 3 no such file or it cannot be\n"
                              "read, 4 not a picture it can read, 5 no star or no mask pattern found."));
}

void TestMeasureCommand::failures_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    // Each message is a part of the error line that must appear in it, not the whole line.
    QTest::newRow("no file named") << QStringList{} << MeasureStatus::kUsage << "which file?";
    QTest::newRow("two files") << QStringList{"a.png", "b.png"} << MeasureStatus::kUsage << "one file at a time";
    QTest::newRow("unknown option") << QStringList{"star.png", "--fast"} << MeasureStatus::kUsage << "unknown option \"--fast\"";
    QTest::newRow("--at without numbers") << QStringList{"star.png", "--at", "left"} << MeasureStatus::kUsage << "--at wants X,Y";
    // 400 is one column past the last of a frame 400 wide, so x must be below the width.
    QTest::newRow("--at outside the frame") << QStringList{"star.png", "--at", "400,10"} << MeasureStatus::kUsage << "lies outside the frame of 400 x 300";
    QTest::newRow("no such file") << QStringList{"missing.png"} << MeasureStatus::kNoFile << "missing.png: no such file";
    QTest::newRow("a folder") << QStringList{"."} << MeasureStatus::kNoFile << "a folder, not a file";
    QTest::newRow("text") << QStringList{"notes.png"} << MeasureStatus::kNotAPicture << "not a picture it can read";
    QTest::newRow("empty") << QStringList{"empty.fits"} << MeasureStatus::kNotAPicture << "not a picture it can read";
    QTest::newRow("broken FITS") << QStringList{"broken.fits"} << MeasureStatus::kNotAPicture << "not a FITS file it can read";
    QTest::newRow("no star") << QStringList{"black.png"} << MeasureStatus::kNothingFound << "no star there";
    QTest::newRow("no mask pattern") << QStringList{"star.png", "--bahtinov"} << MeasureStatus::kNothingFound
                                     << "A star without spikes: no Bahtinov mask pattern";
}

void TestMeasureCommand::failures()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, message);
    // All the files are rebuilt for every row, whichever one the row names.
    QVERIFY(screenPicture("PNG")(path("star.png"), frameLight(false)));
    QImage black(64, 64, QImage::Format_RGB32);
    black.fill(Qt::black);
    QVERIFY(black.save(path("black.png")));
    QFile notes(path("notes.png"));
    QVERIFY(notes.open(QIODevice::WriteOnly) && notes.write("clear skies\n") > 0);
    notes.close();
    QFile empty(path("empty.fits"));
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();
    QFile broken(path("broken.fits"));
    // A single 2880-byte FITS header block holding only a SIMPLE card, padded with spaces and
    // never ended.
    QVERIFY(broken.open(QIODevice::WriteOnly) && broken.write(QByteArray("SIMPLE  =                    T").leftJustified(2880, ' ')) > 0);
    broken.close();

    // Arguments that look like file names, with a dot, not an option and no comma as in --at's
    // X,Y, are moved into the temporary folder. "missing.png" then names a file absent there, and
    // "." becomes the folder itself.
    QStringList inFolder;
    for (const QString &argument : arguments)
        inFolder << (argument.contains(QLatin1Char('.')) && !argument.startsWith(QLatin1Char('-')) &&
                             !argument.contains(QLatin1Char(','))
                         ? path(argument)
                         : argument);
    const Run run = measure(inFolder);
    QCOMPARE(run.status, status);
    // A failure writes nothing to standard output, only a prefixed line on standard error.
    QVERIFY(run.out.isEmpty());
    QVERIFY2(run.err.startsWith("glintwell measure: ") && run.err.contains(message.toUtf8()), run.err.constData());
}

void TestMeasureCommand::knownStars_data()
{
    QTest::addColumn<Format>("format");
    QTest::addColumn<double>("fwhm");
    QTest::addColumn<double>("beta");
    QTest::addColumn<double>("ring");
    struct Row {
        const char *name;
        double fwhm, beta, ring;
    };
    const Row rows[] = {
        {"Gaussian FWHM 3", 3, 0, 0},       {"Moffat 2.5 FWHM 8", 8, 2.5, 0}, {"Moffat 2.5 FWHM 12", 12, 2.5, 0},
        {"Moffat 5 FWHM 6", 6, 5, 0},       {"donut radius 30", 7, 0, 30},
    };
    // Fifteen rows: each of the five stars in each of the three formats.
    for (const Format &format : kFormats)
        for (const Row &row : rows)
            QTest::addRow("%s, %s", row.name, format.name) << format << row.fwhm << row.beta << row.ring;
}

// Over a few renderings, the command's numbers against the truth: HFD
// within 3 %, FWHM within 5 % for a Gaussian and 10 % for a Moffat star,
// none for a donut.
void TestMeasureCommand::knownStars()
{
    QFETCH(Format, format);
    QFETCH(double, fwhm);
    QFETCH(double, beta);
    QFETCH(double, ring);
    // The star is rendered near (130, 126) but --at names 128,128, a few pixels away.
    constexpr QSize kSize(256, 256);
    constexpr int kRenderings = 8;
    double hfd = 0, width = 0;
    // Each seed moves the centre to a different place within a pixel, so the averages below are
    // not tied to one pixel phase.
    for (quint32 seed = 1; seed <= kRenderings; ++seed) {
        const SyntheticStar s = knownStar(QPointF(130, 126), fwhm, beta, ring, seed);
        QVERIFY(format.writer(path(format.file), lightOf(kSize, s, seed)));
        const Run run = measure({path(format.file), QStringLiteral("--json"), QStringLiteral("--at"),
                                 QStringLiteral("128,128")});
        QVERIFY2(run.status == MeasureStatus::kMeasured, run.err.constData());
        const QJsonObject numbers = measuredJson(run);
        QCOMPARE(numbers.value("linear").toBool(), format.linear);
        QVERIFY2(std::hypot(numbers.value("x").toDouble() - s.centre.x(), numbers.value("y").toDouble() - s.centre.y()) <
                     0.3,
                 run.out.constData());
        // Each ratio is divided by kRenderings as it is added, so after the loop hfd and width are
        // mean ratios, 1 meaning exact.
        hfd += numbers.value("hfd").toDouble() / trueHfd(s) / kRenderings;
        width += numbers.value("fwhm").toDouble() / trueFwhm(s) / kRenderings;
        // A donut must report a null FWHM; its width sum is then never checked.
        if (ring > 0)
            QVERIFY2(numbers.value("fwhm").isNull(), run.out.constData());
    }
    QVERIFY2(std::abs(hfd - 1) < 0.03, qPrintable(QString("HFD off by %1").arg(hfd - 1)));
    if (ring == 0)
        QVERIFY2(std::abs(width - 1) < (beta > 0 ? 0.10 : 0.05), qPrintable(QString("FWHM off by %1").arg(width - 1)));
}

void TestMeasureCommand::snrOfKnownStars_data()
{
    QTest::addColumn<double>("fwhm");
    QTest::addColumn<double>("beta");
    QTest::addColumn<double>("skyNoise");
    // The first row's sky noise is about knownStar's own 0.4 / 30; the second keeps the sky so
    // quiet that the 3000 electrons' shot noise dominates.
    QTest::newRow("sky noise mostly") << 4.0 << 0.0 << 0.013;
    QTest::newRow("shot noise mostly, Moffat") << 6.0 << 3.0 << 0.002;
}

// The truth an SNR claims is the scatter of the star's flux over many
// renderings: worked out here from the same frames, as each file holds
// them, and the command's SNR must match it within 10 %.
void TestMeasureCommand::snrOfKnownStars()
{
    QFETCH(double, fwhm);
    QFETCH(double, beta);
    QFETCH(double, skyNoise);
    constexpr QSize kSize(64, 64);
    const QPointF middle(32, 32);
    // knownStar's star with this row's sky noise and electron count.
    const auto star = [&](quint32 seed) {
        SyntheticStar s = knownStar(middle + QPointF(1, -2), fwhm, beta, 0, seed);
        s.noise = skyNoise;
        s.electrons = 3000;
        return s;
    };
    // kFormats[0] is the 8-bit PNG and kFormats[2] the 16-bit FITS.
    const Format formats[] = {kFormats[0], kFormats[2]}; // the screen's 8 bits, a camera's 16
    constexpr int kRenderings = 1000; // fewer leave the truth itself uncertain by several percent
    double sums[2] = {}, squares[2] = {};
    for (quint32 seed = 1; seed <= kRenderings; ++seed) {
        const LinearFrame light = lightOf(kSize, star(seed), seed);
        for (int i = 0; i < 2; ++i) {
            // The truth is measured in process with measureStar rather than by running the command
            // 1000 times. For the 8-bit format the light first goes through screenFromLinear and
            // back, so the truth carries the same rounding the PNG file holds.
            const StarMeasurement m =
                measureStar(formats[i].linear ? light : linearFromScreen(screenFromLinear(light)), middle);
            QVERIFY(m.found);
            sums[i] += m.flux;
            squares[i] += m.flux * m.flux;
        }
    }
    for (int i = 0; i < 2; ++i) {
        const double mean = sums[i] / kRenderings;
        // Mean over the population standard deviation: a mean flux of 100 with a mean square of
        // 10025 gives a scatter of 5 and a truth of 20.
        const double truth = mean / std::sqrt(squares[i] / kRenderings - mean * mean);
        constexpr int kRuns = 4;
        double snr = 0;
        // Four command runs on frames from seeds 1 to 4, the same frames the truth was built from;
        // the command's per-frame SNR is averaged over them.
        for (quint32 seed = 1; seed <= kRuns; ++seed) {
            QVERIFY(formats[i].writer(path(formats[i].file), lightOf(kSize, star(seed), seed)));
            const Run run = measure({path(formats[i].file), QStringLiteral("--json")});
            QVERIFY2(run.status == MeasureStatus::kMeasured, run.err.constData());
            snr += measuredJson(run).value("snr").toDouble() / kRuns;
        }
        QVERIFY2(std::abs(snr / truth - 1) < 0.10,
                 qPrintable(QString("%1: SNR %2, truth %3").arg(formats[i].name).arg(snr).arg(truth)));
    }
}

void TestMeasureCommand::hotPixels_data()
{
    QTest::addColumn<Format>("format");
    QTest::addColumn<double>("peakSnr"); // of the star beside the hot pixel; 0: none
    // Nine rows: each format with no star, then with stars at peak SNR 10 and 30.
    for (const Format &format : kFormats) {
        QTest::addRow("a lone hot pixel, %s", format.name) << format << 0.0;
        for (double snr : {10.0, 30.0})
            QTest::addRow("a hot pixel beside a star at peak SNR %.0f, %s", snr, format.name) << format << snr;
    }
}

// The brightest spot of the frame is a saturated hot pixel (or a pair):
// alone it is no star, and beside a faint star the star is measured.
void TestMeasureCommand::hotPixels()
{
    QFETCH(Format, format);
    QFETCH(double, peakSnr);
    constexpr QSize kSize(128, 128);
    for (quint32 seed = 1; seed <= 2; ++seed) {
        SyntheticStar s = knownStar(QPointF(60, 66), 4, 0, 0, seed);
        // Amplitude is noise × peakSnr, so peakSnr 0 leaves the frame with no star at all.
        s.amplitude = s.noise * peakSnr;
        LinearFrame light = lightOf(kSize, s, seed);
        const double angle = seed * 1.1;
        // The hot pixel lies 5 pixels from the centre, at 1.1 radians for seed 1 and 2.2 for seed
        // 2, rounded to the nearest pixel.
        const QPoint hot = (s.centre + 5 * QPointF(std::cos(angle), std::sin(angle))).toPoint();
        // Seed 1 makes a pair, the pixel and its right neighbour; seed 2 makes a single pixel.
        for (int i = 0; i <= int(seed % 2); ++i)
            light.samples[std::size_t(hot.y() * light.width + hot.x() + i)] = 1;
        QVERIFY(format.writer(path(format.file), light));
        const Run run = measure({path(format.file), QStringLiteral("--json")});
        if (peakSnr == 0) {
            QCOMPARE(run.status, MeasureStatus::kNothingFound);
            QVERIFY2(run.err.contains("no star there: only a hot pixel"), run.err.constData());
            continue;
        }
        QVERIFY2(run.status == MeasureStatus::kMeasured, run.err.constData());
        const QJsonObject numbers = measuredJson(run);
        QVERIFY2(std::hypot(numbers.value("x").toDouble() - s.centre.x(), numbers.value("y").toDouble() - s.centre.y()) <
                     0.5,
                 run.out.constData());
        // HFD within 20 %, wider than in knownStars because the star here is faint.
        QVERIFY2(std::abs(numbers.value("hfd").toDouble() / trueHfd(s) - 1) < 0.2, run.out.constData());
    }
}

// Runs without creating a QApplication; the tests work on images in memory and run the command as
// a separate process.
QTEST_APPLESS_MAIN(TestMeasureCommand)
#include "test_measure_command.moc"
