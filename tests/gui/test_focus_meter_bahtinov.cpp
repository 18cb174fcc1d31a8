#include "display/Window1.h"
#include "focus/FocusMeter.h"
#include "focus/FocusPlot.h"
#include "platform/Platform.h"
#include "state/SharedState.h"
#include "support/Tools.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QProcess>
#include <QSettings>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// The Focus Meter's Bahtinov mask mode on a real X server, with starsim's
// mask pattern under the pointer and the meter's own timer measuring.
class TestFocusMeterBahtinov : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void showsTheFocusError();
    void opticsGiveFocuserTravelAndAreKept();
    void saysWhyThereIsNoPattern();
    void cleanupTestCase();

private:
    FocusMeter *meter() { return FocusMeter::instance(); }
    double shownError() { return meter()->ErrorValue->text().section(QLatin1Char(' '), 0, 0).toDouble(); }

    QTemporaryDir config_;
    QProcess starsim_;
    QPoint star_;
    std::unique_ptr<QLabel> darkSky_;
};

namespace {
constexpr double kOffset = -2.5; // the middle spike's, as starsim draws it

// The pixels of the picture that are mostly of one colour.
int pixelsOf(const QImage &picture, bool red)
{
    int count = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb pixel = picture.pixel(x, y);
            const int main = red ? qRed(pixel) : qGreen(pixel);
            const int other = red ? qGreen(pixel) : qRed(pixel);
            count += main > 150 && other < main - 80;
        }
    return count;
}
} // namespace

void TestFocusMeterBahtinov::initTestCase()
{
    QVERIFY(config_.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.path()));
    const QString problem = installX11Platform();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    Module1::initScreen();

    starsim_.start(QStringLiteral(GLINTWELL_BINARY_DIR "/starsim"),
                   {"--geometry", "600x500+1000+300", "--bahtinov", QString::number(kOffset), "--spike-angle",
                    "30", "--mask-angle", "28", "--sigma", "1.5", "--noise", "0.3"});
    QVERIFY(starsim_.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(starsim_.canReadLine(), 20000);
    const QList<QByteArray> fields = starsim_.readLine().trimmed().split(' ');
    QCOMPARE(fields.size(), 3);
    star_ = QPoint(int(fields[1].toDouble()), int(fields[2].toDouble()));

    darkSky_ = std::make_unique<QLabel>();
    darkSky_->setWindowFlags(Qt::FramelessWindowHint);
    darkSky_->setStyleSheet(QStringLiteral("background: black"));
    darkSky_->setGeometry(100, 600, 300, 300);
    darkSky_->show();
    QVERIFY(QTest::qWaitForWindowExposed(darkSky_.get()));

    meter()->setGeometry(450, 60, 380, 500);
    QVERIFY(QTest::qWaitForWindowExposed(meter()));
    QCOMPARE(meter()->Mode->currentText(), QStringLiteral("Star"));
    QVERIFY(meter()->OpticsRow->isHidden());
}

void TestFocusMeterBahtinov::showsTheFocusError()
{
    platform().warpPointer(star_);
    meter()->Mode->setCurrentIndex(meter()->Mode->findText(QStringLiteral("Bahtinov mask")));
    QVERIFY(meter()->OpticsRow->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(meter()->Readout->currentWidget() == meter()->PatternPage, 10000);
    // A few measurements in a row, each within a tenth of a pixel.
    for (int look = 0; look < 5; ++look) {
        QVERIFY2(std::abs(shownError() - kOffset) < 0.1, qPrintable(meter()->ErrorValue->text()));
        QTest::qWait(120);
    }
    // Starsim's middle spike runs at 30 degrees and passes the crossing on
    // the side of its normal's opposite: up and to the right.
    QCOMPARE(meter()->SideValue->text(), QStringLiteral("middle spike above the crossing"));
    QCOMPARE(meter()->ZoneValue->text(), QStringLiteral("Give the optics below for microns of focuser travel"));

    // The picture of the square with the outer spikes in green and the
    // middle one in red over it.
    const QImage picture = meter()->PatternView->pixmap().toImage();
    QVERIFY(!picture.isNull());
    QVERIFY(pixelsOf(picture, true) > 60);
    QVERIFY(pixelsOf(picture, false) > 120);

    // The errors go to the plot, in place of the HFD (a loaded machine may
    // take a few ticks to gather enough of them for a line).
    const auto plotted = [this] {
        const QImage plot = meter()->Plot->grab().toImage();
        int pixels = 0;
        for (int y = 0; y < plot.height(); ++y)
            for (int x = 0; x < plot.width(); ++x)
                pixels += plot.pixel(x, y) == qRgb(255, 220, 90);
        return pixels;
    };
    QTRY_VERIFY_WITH_TIMEOUT(plotted() > 10, 5000);
    QCOMPARE(QSettings(config_.filePath("glintwell.ini"), QSettings::IniFormat).value("focus/mode").toString(),
             QStringLiteral("bahtinov"));
}

void TestFocusMeterBahtinov::opticsGiveFocuserTravelAndAreKept()
{
    platform().warpPointer(star_);
    meter()->Aperture->setValue(200);
    meter()->FocalLength->setValue(1000);
    meter()->PixelSize->setValue(3.76);
    QTRY_VERIFY(meter()->TravelValue->text().startsWith(QStringLiteral("Focuser -")));
    // 2.5 px of 3.76 um on the sensor at f/5 with a 28 degree mask: about
    // 98 um of travel, outside the zone, which is 67 um deep at f/5.
    const double travel = meter()->TravelValue->text().section(QLatin1Char(' '), 1, 1).toDouble();
    QVERIFY2(travel < -90 && travel > -110, qPrintable(meter()->TravelValue->text()));
    QCOMPARE(meter()->ZoneValue->text(), QStringLiteral("outside the critical focus zone (\u00b134 \u00b5m)"));

    // Kept in the second settings file, and nowhere near the four-line one.
    const QSettings kept(config_.filePath("glintwell.ini"), QSettings::IniFormat);
    QCOMPARE(kept.value("optics/aperture").toDouble(), 200.0);
    QCOMPARE(kept.value("optics/focal_length").toDouble(), 1000.0);
    QCOMPARE(kept.value("optics/pixel_size").toDouble(), 3.76);
    QVERIFY(!QFile::exists(config_.filePath("glintwell.txt")));

    // A new meter starts where this one left off.
    delete FocusMeter::existing();
    QCOMPARE(meter()->Mode->currentText(), QStringLiteral("Bahtinov mask"));
    QCOMPARE(meter()->FocalLength->value(), 1000.0);
    QCOMPARE(meter()->PixelSize->value(), 3.76);
    meter()->setGeometry(450, 60, 380, 500);
}

void TestFocusMeterBahtinov::saysWhyThereIsNoPattern()
{
    platform().warpPointer(darkSky_->geometry().center());
    QTRY_COMPARE_WITH_TIMEOUT(meter()->NoPattern->text(), QStringLiteral("No star round the pointer"), 10000);
    QCOMPARE(meter()->Readout->currentWidget(), meter()->NoPattern);

    // Back to the star's measurement: the mask's spikes run through the
    // star's sky, which it may well call crowding, and never a pattern.
    meter()->Mode->setCurrentIndex(0);
    QVERIFY(meter()->OpticsRow->isHidden());
    platform().warpPointer(star_);
    const QString crowded = QString::fromLatin1(noStarText(NoStarReason::Crowded));
    QTRY_VERIFY_WITH_TIMEOUT(meter()->Readout->currentIndex() == 0 || meter()->NoStar->text() == crowded, 10000);
    if (meter()->Readout->currentIndex() == 0)
        QVERIFY(meter()->HfdValue->text().toDouble() > 0);
    else
        QCOMPARE(meter()->Readout->currentWidget(), meter()->NoStar);
}

void TestFocusMeterBahtinov::cleanupTestCase()
{
    delete FocusMeter::existing();
    darkSky_.reset();
    starsim_.kill();
    starsim_.waitForFinished(5000);
}

QTEST_MAIN(TestFocusMeterBahtinov)
#include "test_focus_meter_bahtinov.moc"
