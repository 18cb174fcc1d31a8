// glintwell measure on frames written here in each format, run as the real
// program with no display at all.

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
const QString kGlintwell = QStringLiteral(GLINTWELL_BINARY_DIR "/glintwell");
constexpr QSize kFrame(400, 300);
constexpr QPointF kStar(231.3, 140.6);
constexpr double kSigma = 2.5;
const double kTrueHfd = 2 * std::sqrt(2 * std::log(2.0)) * kSigma; // a Gaussian's HFD is its FWHM
constexpr double kOffset = 2.6; // the middle spike's, in the patterns

struct Run {
    int status = -1;
    QByteArray out;
    QByteArray err;
};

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

double trueError()
{
    SyntheticBahtinov look;
    look.angle = 0.5;
    look.offset = kOffset;
    return trueFocusError(look, 0.5);
}

QImage sixteenBitGrey(const LinearFrame &light)
{
    QImage picture(light.width, light.height, QImage::Format_Grayscale16);
    for (int y = 0; y < light.height; ++y) {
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
    fitsfile *file = nullptr;
    int status = 0;
    long axes[2] = {light.width, light.height};
    fits_create_diskfile(&file, QFile::encodeName(path).constData(), &status);
    fits_create_img(file, floating ? FLOAT_IMG : USHORT_IMG, 2, axes, &status);
    std::vector<unsigned short> integers;
    std::vector<float> reals;
    for (float value : light.samples) {
        integers.push_back((unsigned short)std::lround(std::clamp(value, 0.0f, 1.0f) * 65535));
        reals.push_back(value * 4000);
    }
    long first[2] = {1, 1};
    if (floating)
        fits_write_pix(file, TFLOAT, first, LONGLONG(reals.size()), reals.data(), &status);
    else
        fits_write_pix(file, TUSHORT, first, LONGLONG(integers.size()), integers.data(), &status);
    fits_close_file(file, &status);
    return status == 0;
}

using Writer = std::function<bool(const QString &path, const LinearFrame &light)>;

Writer screenPicture(const char *format)
{
    return [format](const QString &path, const LinearFrame &light) {
        return screenFromLinear(light).save(path, format, 100);
    };
}

Writer linearPicture(const char *format)
{
    return [format](const QString &path, const LinearFrame &light) {
        return sixteenBitGrey(light).save(path, format);
    };
}
} // namespace

Q_DECLARE_METATYPE(Writer)

class TestMeasureCommand : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void roundTrip_data();
    void roundTrip();
    void plainText();
    void failures_data();
    void failures();

private:
    QTemporaryDir folder_;
    QString path(const QString &name) const { return folder_.filePath(name); }
};

void TestMeasureCommand::initTestCase()
{
    QVERIFY(folder_.isValid());
}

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
    QVERIFY(writer(path(name), frameLight(false)));
    const Run star = measure({path(name), QStringLiteral("--json")});
    QVERIFY2(star.status == MeasureStatus::kMeasured, star.err.constData());
    QJsonParseError error;
    const QJsonObject numbers = QJsonDocument::fromJson(star.out, &error).object();
    QVERIFY2(error.error == QJsonParseError::NoError, star.out.constData());
    QCOMPARE(numbers.value("file").toString(), path(name));
    QCOMPARE(numbers.value("mode").toString(), QStringLiteral("star"));
    QCOMPARE(numbers.value("linear").toBool(), linear);
    QVERIFY(std::abs(numbers.value("x").toDouble() - kStar.x()) < 0.1);
    QVERIFY(std::abs(numbers.value("y").toDouble() - kStar.y()) < 0.1);
    QVERIFY2(std::abs(numbers.value("hfd").toDouble() / kTrueHfd - 1) < 0.05, star.out.constData());
    QVERIFY(numbers.value("peak").toInt() > 100);
    QVERIFY(numbers.value("snr").toDouble() > 20);

    const QString patternName = QStringLiteral("pattern-") + name;
    QVERIFY(writer(path(patternName), frameLight(true)));
    const Run mask = measure({path(patternName), QStringLiteral("--bahtinov"), QStringLiteral("--json"),
                              QStringLiteral("--at"), QStringLiteral("225,150")});
    QVERIFY2(mask.status == MeasureStatus::kMeasured, mask.err.constData());
    const QJsonObject pattern = QJsonDocument::fromJson(mask.out).object();
    QCOMPARE(pattern.value("mode").toString(), QStringLiteral("bahtinov"));
    // JPEG's blocks blur the spikes a little.
    const double tolerance = name.endsWith(QLatin1String(".jpg")) ? 0.2 : 0.1;
    QVERIFY2(std::abs(pattern.value("focus_error").toDouble() - trueError()) < tolerance, mask.out.constData());
    QVERIFY(std::abs(pattern.value("crossing_x").toDouble() - kStar.x()) < 0.2);
    QCOMPARE(pattern.value("spikes").toArray().size(), 3);
}

void TestMeasureCommand::plainText()
{
    QVERIFY(screenPicture("PNG")(path("text.png"), frameLight(false)));
    const Run star = measure({path("text.png"), QStringLiteral("--at"), QStringLiteral("230,141")});
    QCOMPARE(star.status, MeasureStatus::kMeasured);
    QVERIFY(star.out.startsWith("star at 231.3"));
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
    QTest::newRow("no file named") << QStringList{} << MeasureStatus::kUsage << "which file?";
    QTest::newRow("two files") << QStringList{"a.png", "b.png"} << MeasureStatus::kUsage << "one file at a time";
    QTest::newRow("unknown option") << QStringList{"star.png", "--fast"} << MeasureStatus::kUsage << "unknown option \"--fast\"";
    QTest::newRow("--at without numbers") << QStringList{"star.png", "--at", "left"} << MeasureStatus::kUsage << "--at wants X,Y";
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
    QVERIFY(broken.open(QIODevice::WriteOnly) && broken.write(QByteArray("SIMPLE  =                    T").leftJustified(2880, ' ')) > 0);
    broken.close();

    QStringList inFolder;
    for (const QString &argument : arguments)
        inFolder << (argument.contains(QLatin1Char('.')) && !argument.startsWith(QLatin1Char('-')) &&
                             !argument.contains(QLatin1Char(','))
                         ? path(argument)
                         : argument);
    const Run run = measure(inFolder);
    QCOMPARE(run.status, status);
    QVERIFY(run.out.isEmpty());
    QVERIFY2(run.err.startsWith("glintwell measure: ") && run.err.contains(message.toUtf8()), run.err.constData());
}

QTEST_APPLESS_MAIN(TestMeasureCommand)
#include "test_measure_command.moc"
