/*
 * Measures focus from the screen round the pointer on each tick of Timer1, which runs every
 * kMeasureMs, only while the window is shown and not minimised. In star mode a tick goes through
 * measureRoundPointer, trend_ and showMeasurement. In Bahtinov mask mode it goes through
 * updatePattern, measureBahtinov, errorTrend_ and showPattern. Mode picks both that branch and the
 * trend the plot draws. Readout stacks four pages in a fixed order: the star's numbers, NoStar,
 * PatternPage and NoPattern. Lengths are kept in screen pixels and turned into camera pixels or
 * arcseconds only when shown, through ViewMagnification and optics_, which the optics fields and
 * the settings file share.
 */
#include "FocusMeter.h"

#include "FocusPlot.h"
#include "LinearImage.h"
#include "platform/Platform.h"
#include "platform/ScreenUnits.h"
#include "state/Settings.h"
#include "state/ApplicationCommands.h"
#include "state/SharedState.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>

#include <cmath>

namespace {
constexpr QSize kContentSize(380, 500);
constexpr int kMeasureMs = 100; // the Display Window's refresh rate
constexpr int kPatternView = 132; // points, the side of the square's picture

// Every label takes the application's font at the given size and is always centred vertically,
// whatever horizontal alignment is asked; the captions pass an empty name.
QLabel *label(QWidget *parent, const char *name, const QString &text, int pointSize, bool bold,
              Qt::Alignment alignment = Qt::AlignLeft)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    QFont font = QApplication::font();
    font.setPointSize(pointSize);
    font.setBold(bold);
    label->setFont(font);
    label->setAlignment(alignment | Qt::AlignVCenter);
    return label;
}

// Fixed-point with a set number of decimals, so number(3.14159, 2) gives "3.14" and a value never
// turns to exponent notation.
QString number(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

// Zero and positive values get an explicit plus, so 0.5 with two decimals reads "+0.50"; negative
// ones keep the minus that number() gives.
QString signedNumber(double value, int decimals)
{
    return (value >= 0 ? QStringLiteral("+") : QString()) + number(value, decimals);
}

// Where the middle spike passes the outer spikes' crossing, as the screen
// shows it.
QString sideInWords(const BahtinovMeasurement &pattern)
{
    // The error along the middle spike's normal, as an offset on the screen: for a level spike the
    // normal points down, so an error of 0.3 gives (0, 0.3) and the words "below".
    const QPointF away = pattern.focusError * pattern.spikes[1].normal();
    // Within 0.05 of a captured pixel, before the view's magnification is taken out, it counts as
    // through the crossing.
    if (std::abs(pattern.focusError) < 0.05)
        return QStringLiteral("middle spike through the crossing");
    // The larger component picks the words, and an offset at exactly 45 degrees is called above or
    // below.
    if (std::abs(away.y()) >= std::abs(away.x()))
        return away.y() > 0 ? QStringLiteral("middle spike below the crossing")
                            : QStringLiteral("middle spike above the crossing");
    return away.x() > 0 ? QStringLiteral("middle spike right of the crossing")
                        : QStringLiteral("middle spike left of the crossing");
}

// The square as captured, with the fitted spikes over it: the outer ones
// green, the middle one red, and the crossing ringed.
QPixmap patternPicture(const QImage &square, const BahtinovMeasurement &pattern, int side)
{
    // Converted to 32-bit RGB so the coloured lines can be painted on it whatever format the
    // capture came in; the aspect ratio is kept.
    QImage picture = square.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                         .convertToFormat(QImage::Format_RGB32);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    // Picture pixels per captured pixel; the max keeps an empty capture from dividing by zero.
    const double scale = double(picture.width()) / std::max(1, square.width());
    // Captured pixel (x, y) has its centre at (x, y), while a picture pixel covers a unit square
    // from its corner, hence the half-pixel shift before scaling: with a 256-pixel square drawn at
    // 132, the point (0, 0) lands at about 0.26.
    const auto onPicture = [&](QPointF p) { return (p + QPointF(0.5, 0.5)) * scale; };
    for (int i = 0; i < 3; ++i) {
        const BahtinovSpike &spike = pattern.spikes[std::size_t(i)];
        // Twice the square's side either way from the spike's point: the square's diagonal is only
        // about 1.41 sides, so from a point within the square the line reaches past every edge.
        const QPointF reach = spike.direction() * 2.0 * square.width();
        // Index 1 is the middle spike, in red; the outer two at 0 and 2 are green.
        painter.setPen(QPen(i == 1 ? QColor(255, 70, 70) : QColor(90, 220, 120), 1));
        painter.drawLine(onPicture(spike.through - reach), onPicture(spike.through + reach));
    }
    painter.setPen(QPen(QColor(255, 220, 90), 1));
    // The ring's radius of 4 is in the picture's own pixels, whatever the scale.
    painter.drawEllipse(onPicture(pattern.crossing), 4, 4);
    painter.end();
    return QPixmap::fromImage(picture);
}

QDoubleSpinBox *opticsField(QWidget *parent, const char *name, double highest, int decimals,
                            const QString &suffix)
{
    auto *field = new QDoubleSpinBox(parent);
    field->setObjectName(QLatin1String(name));
    field->setRange(0, highest);
    field->setDecimals(decimals);
    field->setSuffix(suffix);
    field->setSpecialValueText(QStringLiteral("unknown")); // 0: not given
    return field;
}
} // namespace

FocusMeter::FocusMeter()
{
    ApplicationCommands::installMenuBar(this);
    QWidget *content = setUpDocumentWindow(QStringLiteral("Focus Meter"), kContentSize);
    auto *layout = new QGridLayout(content);

    // Pages are added in this order, and showMeasurement selects the numbers by index 0, so the
    // numbers page must stay the first one added.
    Readout = new QStackedWidget(content);
    Readout->setObjectName(QStringLiteral("Readout"));
    auto *numbers = new QWidget(Readout);
    auto *grid = new QGridLayout(numbers);
    grid->setContentsMargins(0, 0, 0, 0);
    HfdCaption = label(numbers, "HfdCaption", QStringLiteral("HFD"), 11, true);
    grid->addWidget(HfdCaption, 0, 0);
    HfdValue = label(numbers, "HfdValue", QString(), 36, true, Qt::AlignRight);
    grid->addWidget(HfdValue, 0, 1, 1, 3);
    const char *captions[] = {"FWHM", "Peak", "Saturated", "SNR"};
    QLabel **values[] = {&FwhmValue, &PeakValue, &SaturatedValue, &SnrValue};
    const char *names[] = {"FwhmValue", "PeakValue", "SaturatedValue", "SnrValue"};
    // Four caption and value pairs in two rows of two: i / 2 picks row 1 or 2 and i % 2 the column
    // pair, so SNR at i = 3 goes to row 2 with its caption in column 2 and its value in column 3.
    for (int i = 0; i < 4; ++i) {
        QLabel *caption = label(numbers, "", QString::fromLatin1(captions[i]), 10, false);
        // Only the FWHM caption is kept, since its unit text changes with the optics.
        if (i == 0)
            FwhmCaption = caption;
        grid->addWidget(caption, 1 + i / 2, 2 * (i % 2));
        *values[i] = label(numbers, names[i], QString(), 10, true, Qt::AlignRight);
        grid->addWidget(*values[i], 1 + i / 2, 2 * (i % 2) + 1);
    }
    BestValue = label(numbers, "BestValue", QString(), 10, false);
    grid->addWidget(BestValue, 3, 0, 1, 4);
    TurnBack = label(numbers, "TurnBack", QStringLiteral("past best focus, turn back"), 14, true,
                     Qt::AlignHCenter);
    QPalette alarm = TurnBack->palette();
    alarm.setColor(QPalette::WindowText, Qt::white);
    alarm.setColor(QPalette::Window, QColor(200, 0, 0));
    TurnBack->setPalette(alarm);
    TurnBack->setAutoFillBackground(true);
    QSizePolicy keepsItsRoom = TurnBack->sizePolicy(); // the numbers stay put when it comes and goes
    keepsItsRoom.setRetainSizeWhenHidden(true);
    TurnBack->setSizePolicy(keepsItsRoom);
    grid->addWidget(TurnBack, 4, 0, 1, 4);
    Readout->addWidget(numbers);
    NoStar = label(Readout, "NoStar", QString::fromLatin1(noStarText(NoStarReason::TooFaint)), 12,
                   true, Qt::AlignHCenter);
    NoStar->setWordWrap(true);
    Readout->addWidget(NoStar);
    PatternPage = new QWidget(Readout);
    auto *patternGrid = new QGridLayout(PatternPage);
    patternGrid->setContentsMargins(0, 0, 0, 0);
    patternGrid->addWidget(label(PatternPage, "ErrorCaption", QStringLiteral("Focus error"), 11, true), 0, 0);
    ErrorValue = label(PatternPage, "ErrorValue", QString(), 30, true, Qt::AlignRight);
    patternGrid->addWidget(ErrorValue, 1, 0);
    SideValue = label(PatternPage, "SideValue", QString(), 10, false);
    patternGrid->addWidget(SideValue, 2, 0);
    TravelValue = label(PatternPage, "TravelValue", QString(), 10, true);
    patternGrid->addWidget(TravelValue, 3, 0);
    ZoneValue = label(PatternPage, "ZoneValue", QString(), 10, false);
    ZoneValue->setWordWrap(true);
    patternGrid->addWidget(ZoneValue, 4, 0);
    PatternView = new QLabel(PatternPage);
    PatternView->setObjectName(QStringLiteral("PatternView"));
    PatternView->setFixedSize(kPatternView, kPatternView);
    patternGrid->addWidget(PatternView, 0, 1, 5, 1);
    Readout->addWidget(PatternPage);
    NoPattern = label(Readout, "NoPattern", QString(), 12, true, Qt::AlignHCenter);
    NoPattern->setWordWrap(true);
    Readout->addWidget(NoPattern);
    // Until the first tick, star mode shows the too-faint text set above.
    Readout->setCurrentWidget(NoStar);

    Mode = new QComboBox(content);
    Mode->setObjectName(QStringLiteral("Mode"));
    // bahtinovMode tests for index 1, so the order of these items matters.
    Mode->addItems({QStringLiteral("Star"), QStringLiteral("Bahtinov mask")});
    layout->addWidget(Mode, 0, 0, 1, 2);
    layout->addWidget(Readout, 1, 0, 1, 2);

    // The plot keeps a pointer to trend_, a member of this window, and starts on the star trend;
    // it is switched below if the saved mode is the mask.
    Plot = new FocusPlot(trend_, content);
    Plot->setAttribute(Qt::WA_OpaquePaintEvent); // it fills itself: nothing beneath to paint
    Plot->setObjectName(QStringLiteral("Plot"));
    layout->addWidget(Plot, 2, 0, 1, 2);
    layout->setRowStretch(2, 1);

    layout->addWidget(label(content, "ViewMagnificationCaption",
                            QStringLiteral("Magnification of the camera's view"), 10, false),
                      3, 0);
    ViewMagnification = new QDoubleSpinBox(content);
    ViewMagnification->setObjectName(QStringLiteral("ViewMagnification"));
    // The lowest value is 0.1, never zero, so the divisions by it in hfdScale, updatePattern and
    // showPattern stay defined.
    ViewMagnification->setRange(0.1, 100);
    ViewMagnification->setDecimals(1);
    ViewMagnification->setValue(1);
    ViewMagnification->setSuffix(QStringLiteral("x"));
    connect(ViewMagnification, &QDoubleSpinBox::valueChanged, this,
            &FocusMeter::ViewMagnification_ValueChanged);
    layout->addWidget(ViewMagnification, 3, 1);

    // The optics turn the mask's focus error into focuser travel; they are
    // kept in the second settings file, where they also give the star's
    // lengths in arcseconds.
    OpticsRow = new QWidget(content);
    OpticsRow->setObjectName(QStringLiteral("OpticsRow"));
    auto *optics = new QGridLayout(OpticsRow);
    optics->setContentsMargins(0, 0, 0, 0);
    Aperture = opticsField(OpticsRow, "Aperture", 5000, 0, QStringLiteral(" mm"));
    FocalLength = opticsField(OpticsRow, "FocalLength", 50000, 0, QStringLiteral(" mm"));
    PixelSize = opticsField(OpticsRow, "PixelSize", 100, 2, QStringLiteral(" \u00b5m"));
    const char *opticsCaptions[] = {"Aperture", "Focal length", "Pixel size"};
    QDoubleSpinBox *opticsFields[] = {Aperture, FocalLength, PixelSize};
    for (int i = 0; i < 3; ++i) {
        optics->addWidget(label(OpticsRow, "", QString::fromLatin1(opticsCaptions[i]), 9, false), 0, i);
        optics->addWidget(opticsFields[i], 1, i);
    }
    layout->addWidget(OpticsRow, 4, 0, 1, 2);
    // The saved optics and mode are put in before their signals are connected, so restoring them
    // neither writes the settings back nor calls Mode_Changed; the lines after the connections do
    // by hand what Mode_Changed would do for the mask.
    showOptics(readOptics());
    Mode->setCurrentIndex(readBahtinovMode() ? 1 : 0);
    for (QDoubleSpinBox *field : opticsFields)
        connect(field, &QDoubleSpinBox::valueChanged, this, &FocusMeter::Optics_Changed);
    connect(Mode, &QComboBox::currentIndexChanged, this, &FocusMeter::Mode_Changed);
    OpticsRow->setVisible(bahtinovMode());
    if (bahtinovMode()) {
        Plot->showTrend(errorTrend_, FocusPlot::Series::FocusError);
        Readout->setCurrentWidget(NoPattern);
    }

    // Only the interval is set here; showEvent starts the timer, and hideEvent and changeEvent
    // stop it.
    Timer1.setInterval(kMeasureMs);
    connect(&Timer1, &QTimer::timeout, this, &FocusMeter::Timer1_Action);
    // Sample times are seconds since this start.
    clock_.start();
}

// Captures a square round the pointer as large as the last star needed,
// and once more, larger, when this star needs more than was captured.
StarMeasurement FocusMeter::measureRoundPointer()
{
    // At the screen's own density, as the refresh captures.
    const double density = usablePixelsPerPoint(Module1::ScaleFactor);
    // The capture is placed by offsets in points round the pointer and sized in device pixels.
    const QPoint pointer = platform().pointerPosition();
    StarMeasurement star;
    // At most two captures: the second only when the first star needed a larger square than was
    // captured.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // side_ in device pixels, rounded up to whole points and back: at density 2 a side_ of 64
        // gives 32 points and 64 pixels, placed 16 points left of and above the pointer.
        const int points = int(std::ceil(side_ / density));
        const int pixels = ToInt(points * density);
        const QImage picture = platform().captureRect(pointer.x() - points / 2,
                                                      pointer.y() - points / 2, pixels, pixels);
        linearFromScreen(picture, frame_);
        // The pointer's own point is the middle of the picture.
        const double middle = (points / 2) * density;
        star = measureStar(frame_, QPointF(middle, middle));
        // At least the smallest square in points, round the pointer.
        side_ = std::clamp(star.neededSide, ToInt(kSmallestStarSquare * density),
                           kLargestStarSquare);
        // side_ now holds what this star needs and is kept, so the next tick starts at that size;
        // the loop tries again only if this capture was too small and not already the largest.
        if (star.neededSide <= pixels || pixels >= kLargestStarSquare)
            break;
    }
    // When two captures were made, the second one's measurement is returned.
    return star;
}

void FocusMeter::Timer1_Action()
{
    if (bahtinovMode())
        updatePattern();
    else
        updateStar();
}

bool FocusMeter::bahtinovMode() const
{
    // Index 1 is "Bahtinov mask".
    return Mode->currentIndex() == 1;
}

void FocusMeter::updateStar()
{
    const StarMeasurement star = measureRoundPointer();
    const double now = clock_.elapsed() / 1000.0;
    // The trend keeps the HFD in screen pixels and the peak as a screen value; hfdScale turns
    // lengths into the shown unit only when they are drawn or written.
    if (star.found)
        trend_.addStar(now, star.hfd, screenValueOf(star.peak));
    else
        trend_.addNoStar(now);
    showMeasurement(star);
    Plot->update();
}

void FocusMeter::showMeasurement(const StarMeasurement &star)
{
    // With no star only the reason changes; the numbers page keeps its last values behind NoStar.
    if (!star.found) {
        NoStar->setText(QString::fromLatin1(noStarText(star.reason)));
        Readout->setCurrentWidget(NoStar);
        return;
    }
    // For example, an HFD of 4 screen pixels at magnification 2 with 1.5 arcseconds per pixel
    // shows 4 × 0.5 × 1.5 = 3.00.
    const double scale = hfdScale();
    HfdValue->setText(number(star.hfd * scale, 2));
    // A FWHM of zero or less has no value to show and reads "-".
    FwhmValue->setText(star.fwhm > 0 ? number(star.fwhm * scale, 2) : QStringLiteral("-"));
    PeakValue->setText(QString::number(screenValueOf(star.peak)));
    SaturatedValue->setText(QString::number(star.saturated));
    SnrValue->setText(number(star.snr, 0));
    BestValue->setText(trend_.hasBest() ? QStringLiteral("Best HFD %1 %2").arg(number(trend_.bestHfd() * scale, 2), unit())
                                        : QString());
    TurnBack->setVisible(trend_.pastBest());
    // Index 0 is the numbers page.
    Readout->setCurrentIndex(0);
}

// The largest square round the pointer: the spikes need their length.
void FocusMeter::updatePattern()
{
    // Only a scale factor of exactly 2 counts as two device pixels a point; any other factor is
    // taken as one.
    const int density = Module1::ScaleFactor == 2 ? 2 : 1;
    // 128 points at density 2 or 256 at density 1: either way a capture of kBahtinovSquare device
    // pixels a side.
    const int side = kBahtinovSquare / density; // points
    const QPoint pointer = platform().pointerPosition();
    const QImage square = platform().captureRect(pointer.x() - side / 2, pointer.y() - side / 2,
                                                 side * density, side * density);
    // Here the converted frame is used directly; frame_ is left to the star measurement.
    const BahtinovMeasurement pattern = measureBahtinov(linearFromScreen(square));
    const double now = clock_.elapsed() / 1000.0;
    if (pattern.found)
        errorTrend_.addStar(now, pattern.focusError / ViewMagnification->value(), 0);
    else
        errorTrend_.addNoStar(now);
    showPattern(pattern, square);
    Plot->update();
}

void FocusMeter::showPattern(const BahtinovMeasurement &pattern, const QImage &square)
{
    // As with stars, a failure only swaps in the page with the problem's words; PatternPage keeps
    // its last picture.
    if (!pattern.found) {
        NoPattern->setText(pattern.problem);
        Readout->setCurrentWidget(NoPattern);
        return;
    }
    // In the camera's pixels, as the star's lengths.
    const double error = pattern.focusError / ViewMagnification->value();
    ErrorValue->setText(signedNumber(error, 2) + QStringLiteral(" px"));
    SideValue->setText(sideInWords(pattern));
    // The travel needs the aperture as well as the other optics.
    if (optics_.knownWithAperture()) {
        // The outer spikes lie within a quarter turn either side of the middle one, the first back
        // from it and the last on from it, so this angle is positive and below half a turn.
        const double maskAngle = pattern.spikes[2].angle - pattern.spikes[0].angle;
        // Camera pixels times pixel size give the error on the sensor: 2 px at 3.76 µm is 7.52 µm.
        const double travel = focuserTravel(error * optics_.pixelSizeUm, optics_, maskAngle);
        const double zone = criticalFocusZone(optics_);
        TravelValue->setText(QStringLiteral("Focuser %1 \u00b5m").arg(signedNumber(travel, 0)));
        // Good focus lies within half the zone either way, so the travel is compared with zone /
        // 2, and that half is what the brackets show.
        ZoneValue->setText((std::abs(travel) <= zone / 2 ? QStringLiteral("inside the critical focus zone")
                                                         : QStringLiteral("outside the critical focus zone")) +
                           QStringLiteral(" (\u00b1%1 \u00b5m)").arg(number(zone / 2, 0)));
    } else {
        TravelValue->clear();
        ZoneValue->setText(QStringLiteral("Give the optics below for microns of focuser travel"));
    }
    // kPatternView is in points, so the picture is built at that many device pixels: 264 when the
    // ratio is 2.
    PatternView->setPixmap(patternPicture(square, pattern, kPatternView * devicePixelRatio()));
    Readout->setCurrentWidget(PatternPage);
}

// Into the fields, without saving them back.
void FocusMeter::showOptics(const Optics &optics)
{
    optics_ = optics;
    // The blockers keep setValue from firing Optics_Changed, which would write the settings
    // straight back; they unblock when they go out of scope at the end.
    const QSignalBlocker apertureQuiet(Aperture), focalLengthQuiet(FocalLength), pixelSizeQuiet(PixelSize);
    Aperture->setValue(optics.apertureMm);
    FocalLength->setValue(optics.focalLengthMm);
    PixelSize->setValue(optics.pixelSizeUm);
}

// The same optics turn the star's lengths into arcseconds.
void FocusMeter::Optics_Changed()
{
    // All three fields are read each time, whichever one changed.
    optics_.apertureMm = Aperture->value();
    optics_.focalLengthMm = FocalLength->value();
    optics_.pixelSizeUm = PixelSize->value();
    writeOptics(optics_);
    // hfdScale and unit depend on the optics, so the plot and the captions are brought up to date;
    // the mask readout changes on the next tick.
    ViewMagnification_ValueChanged();
}

void FocusMeter::Mode_Changed()
{
    const bool bahtinov = bahtinovMode();
    OpticsRow->setVisible(bahtinov);
    // Each mode keeps its own trend; the one not shown gets no new samples until its mode is
    // chosen again.
    Plot->showTrend(bahtinov ? errorTrend_ : trend_,
                    bahtinov ? FocusPlot::Series::FocusError : FocusPlot::Series::HfdAndPeak);
    // The blank NoPattern page, or NoStar with its last text, stands until the next tick measures.
    Readout->setCurrentWidget(bahtinov ? NoPattern : NoStar);
    NoPattern->setText(QString());
    // Saved, so the constructor's readBahtinovMode opens the next window in this mode.
    writeBahtinovMode(bahtinov);
}

double FocusMeter::hfdScale() const
{
    // From screen pixels to camera pixels, and with the optics known on to arcseconds.
    const double cameraPixels = 1 / ViewMagnification->value();
    return optics_.known() ? cameraPixels * optics_.arcsecondsPerPixel() : cameraPixels;
}

QString FocusMeter::unit() const
{
    // Must agree with hfdScale: arcseconds exactly when the optics are known.
    return optics_.known() ? QStringLiteral("\u2033") : QStringLiteral("px");
}

void FocusMeter::ViewMagnification_ValueChanged()
{
    // Runs on a change of magnification, from Optics_Changed and from showEvent.
    Plot->setHfdScale(hfdScale(), unit());
    HfdCaption->setText(QStringLiteral("HFD (%1)").arg(unit()));
    FwhmCaption->setText(QStringLiteral("FWHM (%1)").arg(unit()));
}

void FocusMeter::showEvent(QShowEvent *event)
{
    SingleWindow::showEvent(event);
    // The optics may have been given in the settings file since.
    showOptics(readOptics());
    // The units may change with the optics just read.
    ViewMagnification_ValueChanged();
    Timer1.start();
}

void FocusMeter::hideEvent(QHideEvent *event)
{
    SingleWindow::hideEvent(event);
    // No captures while hidden.
    Timer1.stop();
}

// Minimised, the window shows nothing: measure and repaint only when it is
// back.
void FocusMeter::changeEvent(QEvent *event)
{
    SingleWindow::changeEvent(event);
    // Only a change of window state, such as minimising or restoring, matters here.
    if (event->type() != QEvent::WindowStateChange)
        return;
    if (isMinimized())
        Timer1.stop();
    else if (isVisible())
        Timer1.start();
}
