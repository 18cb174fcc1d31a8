/*
 * Exercises the focus meter window against a fake platform: each test paints a synthetic sky on
 * the fake screen, calls Timer1_Action directly to take one measurement, then reads the result
 * back from the meter's labels, its stacked readout, the fake's capture requests or a grab of the
 * plot. init gives every test its own configuration folder, fresh shared state, and a fake pointer
 * over a starless sky at scale 1. cleanup deletes the meter so the next call to meter() builds a
 * new one. Deleting and rebuilding within a test is also how a changed settings file reaches the
 * meter.
 */
#include "focus/FocusMeter.h"
#include "focus/FocusPlot.h"
#include "focus/SyntheticStar.h"
#include "state/Settings.h"
#include "shell/MenuBar1.h"
#include "state/SharedState.h"
#include "support/FakePlatform.h"

#include <QAction>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

namespace {
constexpr QPoint kPointer(300, 200);
// For a Gaussian star the half-flux diameter and the FWHM both equal this factor times sigma, so
// the sigma-2 star below should read about 4.71 pixels for each, and the 5 percent tolerance
// accepts roughly 4.47 to 4.95.
constexpr double kGaussianHfd = 2.3548200450309493; // per pixel of sigma

// A dark, slightly noisy sky of the given size in device pixels, with a
// star of the given sigma under the pointer (none for sigma 0).
QImage sky(QSize size, double sigma, int density)
{
    SyntheticStar look;
    look.sky = 0.03;
    look.noise = 0.004;
    look.amplitude = sigma > 0 ? 0.5 : 0;
    // A starless sky still passes a sigma of at least 1; the zero amplitude is what leaves the
    // star out.
    look.sigma = std::max(sigma, 1.0);
    // The pointer is in logical points while the image is in device pixels, so at density 2 the
    // star sits at (600, 400).
    look.centre = QPointF(kPointer * density);
    return renderSyntheticStar(size, look, 3);
}
} // namespace

class TestFocusMeter : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void noStarSaysWhy();
    void starShowsItsNumbers();
    void statedMagnificationDividesLengths();
    void squareGrowsWithTheStar_data();
    void squareGrowsWithTheStar();
    void measuresOnlyWhileShown();
    void viewMenuShowsTheOneMeter();
    void opticsTurnLengthsIntoArcseconds();
    void plotShowsThickLinesAndTheBest();

private:
    // instance() yields a meter even right after delete FocusMeter::existing(), which several
    // tests rely on to rebuild it.
    FocusMeter *meter() { return FocusMeter::instance(); }
    // The HFD as shown, parsed back from its label, so checks see the displayed rounding.
    double shownHfd() { return meter()->HfdValue->text().toDouble(); }
    FakePlatform *fake_ = nullptr;
    std::unique_ptr<QTemporaryDir> config_;
};

void TestFocusMeter::init()
{
    // A config folder of its own, so that no settings file of the user's
    // comes in.
    config_ = std::make_unique<QTemporaryDir>();
    // Set before the shared state is reset and the fake platform installed, so everything after
    // this point finds the empty folder.
    qputenv("XDG_CONFIG_HOME", config_->path().toLocal8Bit());
    resetSharedState();
    fake_ = &installFakePlatform();
    fake_->pointer = kPointer;
    // Every test starts with no star; ScaleFactor goes back to 1 because squareGrowsWithTheStar
    // raises it.
    fake_->screen = sky(QSize(600, 400), 0, 1);
    Module1::ScaleFactor = 1;
}

void TestFocusMeter::cleanup()
{
    delete FocusMeter::existing();
    resetSharedState();
}

void TestFocusMeter::noStarSaysWhy()
{
    meter()->Timer1_Action();
    QCOMPARE(meter()->Readout->currentWidget(), meter()->NoStar);
    // With the smallest square, 48 by 48, the capture checked next starts at (276, 176).
    QCOMPARE(meter()->NoStar->text(), QStringLiteral("No star round the pointer: nothing stands out of the sky"));
    // The smallest square, centred on the pointer.
    QCOMPARE(fake_->captureRequests.last(), QRect(kPointer - QPoint(24, 24), QSize(48, 48)));

    // A hot pixel is no star, and the meter says so.
    fake_->screen.setPixel(kPointer + QPoint(3, -2), qRgb(255, 255, 255));
    // A single white pixel three right of and two above the pointer stands out of the sky, yet
    // must still be rejected with its own reason.
    meter()->Timer1_Action();
    QCOMPARE(meter()->Readout->currentWidget(), meter()->NoStar);
    QCOMPARE(meter()->NoStar->text(), QStringLiteral("No star round the pointer: only a hot pixel"));
}

void TestFocusMeter::starShowsItsNumbers()
{
    fake_->screen = sky(QSize(600, 400), 2, 1);
    meter()->Timer1_Action();
    // Page 0 of the readout holds the numbers.
    QCOMPARE(meter()->Readout->currentIndex(), 0);
    QVERIFY2(std::abs(shownHfd() / (2 * kGaussianHfd) - 1) < 0.05, qPrintable(meter()->HfdValue->text()));
    QVERIFY(std::abs(meter()->FwhmValue->text().toDouble() / (2 * kGaussianHfd) - 1) < 0.05);
    QVERIFY(meter()->PeakValue->text().toInt() > 150);
    QCOMPARE(meter()->SaturatedValue->text(), QStringLiteral("0"));
    QVERIFY(meter()->SnrValue->text().toDouble() > 20);
    // A single measurement gives no turn-back cue.
    QVERIFY(meter()->TurnBack->isHidden());

    // The best needs a few measurements; then it is shown.
    meter()->Timer1_Action();
    // After three measurements of the same star the best is shown; 4.71 pixels reads as "Best HFD
    // 4." and its decimals.
    meter()->Timer1_Action();
    QVERIFY(meter()->BestValue->text().startsWith(QStringLiteral("Best HFD 4.")));

    // The star goes: the numbers give way.
    fake_->screen = sky(QSize(600, 400), 0, 1);
    // Losing the star turns the readout back to the NoStar page.
    meter()->Timer1_Action();
    QCOMPARE(meter()->Readout->currentWidget(), meter()->NoStar);
}

void TestFocusMeter::statedMagnificationDividesLengths()
{
    fake_->screen = sky(QSize(600, 400), 3, 1);
    QCOMPARE(meter()->ViewMagnification->value(), 1.0);
    meter()->Timer1_Action();
    const double atOne = shownHfd();
    meter()->ViewMagnification->setValue(5);
    meter()->Timer1_Action();
    // At magnification 5 the shown HFD must be one fifth of the first reading, within 2 percent.
    QVERIFY(std::abs(shownHfd() * 5 / atOne - 1) < 0.02);
}

void TestFocusMeter::squareGrowsWithTheStar_data()
{
    QTest::addColumn<int>("density");
    QTest::newRow("one pixel a point") << 1;
    QTest::newRow("double density") << 2;
}

void TestFocusMeter::squareGrowsWithTheStar()
{
    QFETCH(int, density);
    Module1::ScaleFactor = density;
    fake_->scaleFactor = density;
    // Image size, sigma and star position all scale with density: at 2 that is a 1200 by 800 image
    // with a sigma-24 star at (600, 400).
    fake_->screen = sky(QSize(600, 400) * density, 12 * density, density);
    meter()->Timer1_Action();
    // A second tick, so the request checked is one made after the meter has already seen the star.
    meter()->Timer1_Action();
    const QRect grown = fake_->captureRequests.last();
    QVERIFY2(grown.width() > 48 * density, qPrintable(QString::number(grown.width())));
    QCOMPARE(grown.width(), grown.height());
    // The request mixes units: its size is in device pixels, a whole multiple of density, while
    // its corner is in points, so at density 2 a width of 120 gives a 60-point side and a corner
    // at (270, 170).
    QCOMPARE(grown.width() % density, 0);
    const int side = grown.width() / density;
    QCOMPARE(grown.topLeft(), kPointer - QPoint(side / 2, side / 2));
    // The HFD is in device pixels: about 28.3 at density 1 and 56.5 at density 2.
    QVERIFY(std::abs(shownHfd() / (12 * density * kGaussianHfd) - 1) < 0.05);

    // No star: back to the smallest square.
    fake_->screen = sky(QSize(600, 400) * density, 0, density);
    meter()->Timer1_Action();
    meter()->Timer1_Action();
    // Back to the smallest square, still sized in device pixels: 96 by 96 at density 2.
    QCOMPARE(fake_->captureRequests.last().size(), QSize(48, 48) * density);
}

void TestFocusMeter::measuresOnlyWhileShown()
{
    // Getting the meter shows it, and being shown starts the timer.
    QVERIFY(meter()->isVisible());
    QVERIFY(meter()->Timer1.isActive());
    // Waits on the real timer until it has asked for at least two captures.
    QTRY_VERIFY(fake_->captureRequests.size() >= 2);
    meter()->hide();
    // Hiding stops the timer and showing starts it again.
    QVERIFY(!meter()->Timer1.isActive());
    meter()->show();
    QVERIFY(meter()->Timer1.isActive());
}

void TestFocusMeter::viewMenuShowsTheOneMeter()
{
    QAction *item = MenuBar1::item(QStringLiteral("ViewFocusMeter"));
    QVERIFY(item);
    QCOMPARE(item->shortcut(), QKeySequence(QStringLiteral("Ctrl+F")));
    item->trigger();
    FocusMeter *shown = FocusMeter::existing();
    QVERIFY(shown && shown->isVisible());
    QCOMPARE(shown->windowTitle(), QStringLiteral("Focus Meter"));
    shown->hide();
    item->trigger();
    // A second trigger after hiding reuses the same window rather than making another.
    QCOMPARE(FocusMeter::existing(), shown);
    QVERIFY(shown->isVisible());
}

// The settings file's optics turn camera pixels into arcseconds; without
// them, or with nonsense in them, lengths stay in pixels.
void TestFocusMeter::opticsTurnLengthsIntoArcseconds()
{
    fake_->screen = sky(QSize(600, 400), 3, 1);
    meter()->Timer1_Action();
    const double pixels = shownHfd();
    QCOMPARE(meter()->HfdCaption->text(), QStringLiteral("HFD (px)"));
    // Deleted so the next meter() builds one that reads the file written below.
    delete FocusMeter::existing();

    QFile ini(settingsFilePath());
    QVERIFY(ini.open(QIODevice::WriteOnly));
    // 9.7 um pixels at 1000 mm: 2.0006 arcseconds a pixel.
    ini.write("[optics]\naperture=200\nfocal_length=1000\npixel_size=9.7\n");
    ini.close();
    meter()->Timer1_Action();
    QCOMPARE(meter()->HfdCaption->text(), QStringLiteral("HFD (\u2033)"));
    QCOMPARE(meter()->FwhmCaption->text(), QStringLiteral("FWHM (\u2033)"));
    // The arcsecond HFD must be the pixel HFD times the scale, within 1 percent.
    QVERIFY2(std::abs(shownHfd() / (pixels * 2.0006) - 1) < 0.01, qPrintable(meter()->HfdValue->text()));
    delete FocusMeter::existing();

    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[optics]\nfocal_length=-5\npixel_size=lots\n");
    ini.close();
    // A negative focal length and a non-numeric pixel size leave the optics unknown, as if the
    // section were absent.
    QVERIFY(!readOptics().known());
    meter()->Timer1_Action();
    QCOMPARE(meter()->HfdCaption->text(), QStringLiteral("HFD (px)"));

    // The Bahtinov mask mode's fields are the same optics, in the same file.
    meter()->FocalLength->setValue(1000);
    meter()->PixelSize->setValue(9.7);
    QCOMPARE(meter()->HfdCaption->text(), QStringLiteral("HFD (\u2033)"));
    QCOMPARE(readOptics().focalLengthMm, 1000.0);
    QCOMPARE(readOptics().pixelSizeUm, 9.7);
}

void TestFocusMeter::plotShowsThickLinesAndTheBest()
{
    fake_->screen = sky(QSize(600, 400), 3, 1);
    // Twenty measurements give the plot enough points to draw a line and mark a best.
    for (int i = 0; i < 20; ++i)
        meter()->Timer1_Action();
    const QImage plot = meter()->Plot->grab().toImage();
    // Colours match when their channel differences sum to under 40, which allows for antialiased
    // edges.
    const auto near = [](QRgb pixel, QColor colour) {
        return std::abs(qRed(pixel) - colour.red()) + std::abs(qGreen(pixel) - colour.green()) +
                   std::abs(qBlue(pixel) - colour.blue()) < 40;
    };
    // The HFD line (yellow), in the plot and the legend, is several pixels thick.
    int thickest = 0, best = 0;
    // For each column, the longest unbroken vertical run of HFD-yellow pixels; a level line one
    // pixel thick would give 1.
    for (int x = 0; x < plot.width(); ++x) {
        int run = 0;
        for (int y = 0; y < plot.height(); ++y) {
            run = near(plot.pixel(x, y), QColor(255, 220, 90)) ? run + 1 : 0;
            thickest = std::max(thickest, run);
        }
    }
    // Counts every pixel near the green used for the best.
    for (int y = 0; y < plot.height(); ++y)
        for (int x = 0; x < plot.width(); ++x)
            best += near(plot.pixel(x, y), QColor(90, 220, 120));
    QVERIFY2(thickest >= 3, qPrintable(QString::number(thickest)));
    QVERIFY2(best > 30, qPrintable(QString::number(best))); // the marker, its value and the legend
}

QTEST_MAIN(TestFocusMeter)
#include "test_focus_meter.moc"
