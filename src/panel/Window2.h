#pragma once

#include "platform/SingleWindow.h"

#include <QTimer>

class QLabel;
class QLineEdit;
class QPushButton;
class UpDownArrows;

// The Control Panel: the program's main window, opened by the first
// instance(). Opening it creates and places the Display Window; closing it
// saves the settings and quits.
class Window2 : public SingleWindow<Window2> {
    Q_OBJECT
public:
    // The content area's place in global points.
    int Top() const { return geometry().y(); }
    int Left() const { return geometry().x(); }

    // The magnification update shared by the arrows and the arrow keys.
    void setMagnification(int magnification);

    QPushButton *PushButton1;
    QTimer Timer1;
    UpDownArrows *UpDownArrows1;
    QLabel *StaticText6;
    QLineEdit *MyMag;
    QLabel *ATAlert;

    void PushButton1_Action();
    void UpDownArrows1_Up();
    void UpDownArrows1_Down();
    // The Show/Hide chords and the arrow keys, polled every 50 ms.
    void Timer1_Action();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    friend SingleWindow<Window2>;
    Window2();
    void Event_Open();
};
