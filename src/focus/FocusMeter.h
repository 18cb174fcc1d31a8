#pragma once

#include "Bahtinov.h"
#include "FocusTrend.h"
#include "StarMeasure.h"
#include "state/Settings.h"
#include "platform/SingleWindow.h"

#include <QElapsedTimer>
#include <QTimer>

class FocusPlot;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QStackedWidget;

// The Focus Meter: measures the star round the pointer ten times a second,
// while the window is shown and not minimised, and shows its HFD, FWHM,
// peak, saturation and SNR with a minute's trend, the best HFD and a cue
// once focus has gone past it. Lengths are the camera's pixels (the screen's
// pixels divided by the magnification of the camera software's view, which
// the user states here), or arcseconds on the sky when the settings file
// gives the optics. In Bahtinov mask mode it finds the mask's three spikes
// instead and shows the focus error, its trend, the spikes drawn over the
// square and, where the optics are known, the focuser travel and whether
// focus is within the critical zone.
class FocusMeter : public SingleWindow<FocusMeter> {
    Q_OBJECT
public:
    QComboBox *Mode;         // "Star" or "Bahtinov mask"
    QStackedWidget *Readout; // the numbers, or the word that there is no star
    QLabel *HfdCaption; // with the unit of lengths
    QLabel *HfdValue;
    QLabel *FwhmCaption;
    QLabel *FwhmValue;
    QLabel *PeakValue;
    QLabel *SaturatedValue;
    QLabel *SnrValue;
    QLabel *BestValue;
    QLabel *TurnBack;
    QLabel *NoStar;
    QWidget *PatternPage;
    QLabel *ErrorValue;  // signed, pixels
    QLabel *SideValue;   // where the middle spike passes the crossing, in words
    QLabel *TravelValue; // microns of focuser travel, with the optics
    QLabel *ZoneValue;   // inside or outside the critical focus zone
    QLabel *PatternView; // the square with the fitted spikes
    QLabel *NoPattern;   // why there is no pattern, in plain words
    FocusPlot *Plot;
    QDoubleSpinBox *ViewMagnification;
    QWidget *OpticsRow;  // shown in Bahtinov mask mode; the same optics as glintwell.ini's
    QDoubleSpinBox *Aperture;
    QDoubleSpinBox *FocalLength;
    QDoubleSpinBox *PixelSize;
    QTimer Timer1;

    // One measurement: capture the square round the pointer, measure, show.
    void Timer1_Action();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    friend SingleWindow<FocusMeter>;
    FocusMeter();
    bool bahtinovMode() const;
    void updateStar();
    void updatePattern();
    void showMeasurement(const StarMeasurement &star);
    void showPattern(const BahtinovMeasurement &pattern, const QImage &square);
    void ViewMagnification_ValueChanged();
    void Mode_Changed();
    void Optics_Changed();
    void showOptics(const Optics &optics);

    StarMeasurement measureRoundPointer();
    double hfdScale() const; // from the screen's pixels to the unit shown
    QString unit() const;

    LinearFrame frame_; // the last capture as linear light, its storage reused
    Optics optics_;
    FocusTrend trend_;
    FocusTrend errorTrend_; // the focus errors, in the samples' HFDs
    QElapsedTimer clock_;
    int side_ = kSmallestStarSquare; // of the next capture, in device pixels
};
