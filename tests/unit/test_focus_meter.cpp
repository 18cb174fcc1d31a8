#include "focus/FocusMeter.h"
#include "focus/SyntheticStar.h"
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
constexpr double kGaussianHfd = 2.3548200450309493; // per pixel of sigma

// A dark, slightly noisy sky of the given size in device pixels, with a
// star of the given sigma under the pointer (none for sigma 0).
QImage sky(QSize size, double sigma, int density)
{
    SyntheticStar look;
    look.sky = 0.03;
    look.noise = 0.004;
    look.amplitude = sigma > 0 ? 0.5 : 0;
    look.sigma = std::max(sigma, 1.0);
    look.centre = QPointF(kPointer * density);
    return renderSyntheticStar(size, look, 3);
}
} // namespace

class TestFocusMeter : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void noStarSaysSo();
    void starShowsItsNumbers();
    void statedMagnificationDividesLengths();
    void squareGrowsWithTheStar_data();
    void squareGrowsWithTheStar();
    void measuresOnlyWhileShown();
    void viewMenuShowsTheOneMeter();

private:
    FocusMeter *meter() { return FocusMeter::instance(); }
    double shownHfd() { return meter()->HfdValue->text().toDouble(); }
    FakePlatform *fake_ = nullptr;
    QTemporaryDir config_; // the meter's mode is kept in the settings file there
};

void TestFocusMeter::init()
{
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.path()));
    resetSharedState();
    fake_ = &installFakePlatform();
    fake_->pointer = kPointer;
    fake_->screen = sky(QSize(600, 400), 0, 1);
    Module1::ScaleFactor = 1;
}

void TestFocusMeter::cleanup()
{
    delete FocusMeter::existing();
    resetSharedState();
}

void TestFocusMeter::noStarSaysSo()
{
    meter()->Timer1_Action();
    QCOMPARE(meter()->Readout->currentWidget(), meter()->NoStar);
    QCOMPARE(meter()->NoStar->text(), QStringLiteral("No star round the pointer"));
    // The smallest square, centred on the pointer.
    QCOMPARE(fake_->captureRequests.last(), QRect(kPointer - QPoint(24, 24), QSize(48, 48)));
}

void TestFocusMeter::starShowsItsNumbers()
{
    fake_->screen = sky(QSize(600, 400), 2, 1);
    meter()->Timer1_Action();
    QCOMPARE(meter()->Readout->currentIndex(), 0);
    QVERIFY2(std::abs(shownHfd() / (2 * kGaussianHfd) - 1) < 0.05, qPrintable(meter()->HfdValue->text()));
    QVERIFY(std::abs(meter()->FwhmValue->text().toDouble() / (2 * kGaussianHfd) - 1) < 0.05);
    QVERIFY(meter()->PeakValue->text().toInt() > 150);
    QCOMPARE(meter()->SaturatedValue->text(), QStringLiteral("0"));
    QVERIFY(meter()->SnrValue->text().toDouble() > 20);
    QVERIFY(meter()->TurnBack->isHidden());

    // The best needs a few measurements; then it is shown.
    meter()->Timer1_Action();
    meter()->Timer1_Action();
    QVERIFY(meter()->BestValue->text().startsWith(QStringLiteral("Best HFD 4.")));

    // The star goes: the numbers give way.
    fake_->screen = sky(QSize(600, 400), 0, 1);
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
    fake_->screen = sky(QSize(600, 400) * density, 12 * density, density);
    meter()->Timer1_Action();
    meter()->Timer1_Action();
    const QRect grown = fake_->captureRequests.last();
    QVERIFY2(grown.width() > 48 * density, qPrintable(QString::number(grown.width())));
    QCOMPARE(grown.width(), grown.height());
    QCOMPARE(grown.width() % density, 0);
    const int side = grown.width() / density;
    QCOMPARE(grown.topLeft(), kPointer - QPoint(side / 2, side / 2));
    QVERIFY(std::abs(shownHfd() / (12 * density * kGaussianHfd) - 1) < 0.05);

    // No star: back to the smallest square.
    fake_->screen = sky(QSize(600, 400) * density, 0, density);
    meter()->Timer1_Action();
    meter()->Timer1_Action();
    QCOMPARE(fake_->captureRequests.last().size(), QSize(48, 48) * density);
}

void TestFocusMeter::measuresOnlyWhileShown()
{
    QVERIFY(meter()->isVisible());
    QVERIFY(meter()->Timer1.isActive());
    QTRY_VERIFY(fake_->captureRequests.size() >= 2);
    meter()->hide();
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
    QCOMPARE(FocusMeter::existing(), shown);
    QVERIFY(shown->isVisible());
}

QTEST_MAIN(TestFocusMeter)
#include "test_focus_meter.moc"
