#pragma once

#include "platform/SingleWindow.h"

#include <QTimer>

#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class UpDownArrows;
class Window1;

// The Control Panel: the program's main window, opened by the first
// instance(). Opening it creates and places the Display Window; closing it
// saves the settings and quits.
class Window2 : public SingleWindow<Window2> {
    Q_OBJECT
public:
    // The content area's place in global points; the stored one where the
    // desktop does not tell a window its place.
    int Top() const;
    int Left() const;

    ~Window2() override;

    // The magnification update shared by the arrows and the arrow keys.
    void setMagnification(int magnification);

    // The controls, public under the names the handlers and tests use:
    QPushButton *PushButton1;     // "Hide" / "Show": the Display Window
    QTimer Timer1;                // polls the Show/Hide chords and the arrow keys
    UpDownArrows *UpDownArrows1;  // magnification up and down, 10 to 30
    QLabel *StaticText6;          // "Magnification"
    QLineEdit *MyMag;             // the magnification, read-only
    QLabel *ATAlert;              // "AT Mode", shown in Auto Track mode
    // Where the key chords cannot work: Auto Track as a button, and a line
    // on the keys in force and on keeping the Display Window on top.
    QPushButton *AutoTrackButton = nullptr;
    QLabel *KeysNote = nullptr;
    // Where the desktop can be asked to keep the Display Window on top.
    QPushButton *KeepOnTopButton = nullptr;

    void PushButton1_Action();
    void UpDownArrows1_Up();
    void UpDownArrows1_Down();
    // Show/Hide pressed when its caption offers the change; the arrow keys'
    // steps, which reach lower than the arrows.
    void showDisplayWindow();
    void hideDisplayWindow();
    void magnificationKeyUp();
    void magnificationKeyDown();

    // The Show/Hide chords and the arrow keys, polled every 50 ms.
    void Timer1_Action();

protected:
    void closeEvent(QCloseEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    friend SingleWindow<Window2>;
    Window2();
    void Event_Open();
    void recordPlace();
    void watchScreens();
    void fitWindowsToScreens();
    void addDesktopNotes(QWidget *content);
    void updateDesktopNotes();

    std::unique_ptr<Window1> displayWindow_; // Module1::w while this panel lives
    bool placed_ = false; // from then on, moves are recorded for the preferences
};
