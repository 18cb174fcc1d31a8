#pragma once

#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QUrl>

#include "DesktopAction.h"

#include <functional>
#include <memory>

class QPrinter;
class QScreen;

// The live state of the keys that Glintwell polls, whatever window has the
// keyboard. Command is Super and Option is Alt on a PC keyboard.
struct KeyState {
    bool command = false;
    bool option = false;
    bool control = false;
    bool shift = false;
    bool upArrow = false;
    bool downArrow = false;
    bool operator==(const KeyState &) const = default;
};

// The modal dialog with a default (OK), a Cancel and an alternate button.
struct ThreeButtonDialog {
    QString title;
    QString message;
    QString explanation;
    QString alternateCaption;
};
enum class DialogAnswer { Default, Cancel, Alternate };

// What the desktop lets the program do, which differs between sessions: the
// windows adapt to these and never ask which session they run in.
struct Capabilities {
    // pointerPosition() is the pointer's real place, wherever it is. Not
    // so while a desktop has not yet told it (a screen cast reports the
    // pointer only once it has moved over the screen).
    bool pointerKnown = true;
    // warpPointer() can move the pointer (after preparePointerControl()).
    bool pointerWarp = true;
    // keyState() reads the keys whatever program has the keyboard; when not,
    // the desktop's shortcuts arrive as actions instead, if it has any.
    bool keysPolled = true;
    // Windows go where they are placed, and report where they are.
    bool windowPlaces = true;
    // keepDisplayWindowOnTop() can ask the desktop to keep the Display
    // Window above the others, where no window hint does.
    bool keepOnTopOnRequest = false;
};

// Everything Glintwell asks of the desktop besides plain widgets: the screen's
// pixels, the pointer, the keyboard and the modal dialogs. The program holds
// one instance (see platform()); tests install a scripted one.
class Platform {
public:
    virtual ~Platform() = default;

    virtual Capabilities capabilities() { return {}; }
    // Asks the desktop for control of the pointer, where it must ask the
    // user first; called when Auto Track is switched on, as it is needed
    // only then. Warps before it is granted are dropped.
    virtual void preparePointerControl() {}
    // Where the desktop delivers shortcuts as actions, the handler receives
    // them on the user-interface thread.
    virtual void setActionHandler(std::function<void(DesktopAction)> handler) { (void)handler; }
    // Lines for the Control Panel where the key chords do not work: which
    // keys are in force, and how to keep the Display Window on top. Empty
    // where there is nothing to say.
    virtual QString keysInForce() { return {}; }
    virtual QString alwaysOnTopAdvice() { return {}; }
    // Where capabilities().keepOnTopOnRequest: asks the desktop to keep the
    // Display Window above the other windows. Empty when it agreed, or a
    // message for the user saying why not and what to do instead.
    virtual QString keepDisplayWindowOnTop() { return {}; }

    // Pointer position in global points. The warp moves the pointer as if
    // the user had: windows under it get motion (and enter and leave)
    // events, but never a button press or a drag.
    virtual QPoint pointerPosition() = 0;
    virtual void warpPointer(QPoint global) = 0;

    // A picture of exactly width x height pixels whose top-left corner shows
    // the global point (left, top), at the screen's own density (two pixels
    // per point each way on a 2x screen). Parts on no screen are black. A null
    // image when a size is 0 or less or the capture fails.
    virtual QImage captureRect(int left, int top, int width, int height) = 0;
    // Whether captureRect with these arguments may show something other than
    // it did the last time: yes unless the platform knows that nothing has
    // been drawn there since.
    virtual bool screenChangedSinceCapture(int left, int top, int width, int height);
    // The whole display with the given index, or a null image.
    virtual QImage captureDisplay(int index) = 0;

    // The connected screens' areas in global points.
    virtual QList<QRect> screenGeometries() = 0;
    // The main screen and its backing scale factor (device pixels per point).
    virtual QScreen *mainScreen() = 0;
    virtual double backingScaleFactor(QScreen *screen) = 0;

    virtual KeyState keyState() = 0;

    // Modal dialogs, the beep and the URL opener.
    virtual void beep() = 0;
    virtual void showMessage(const QString &text) = 0;
    // A warning that stays on screen without holding anything up: the
    // program goes on, and quits, while it is shown.
    virtual void showNotice(const QString &text) = 0;
    virtual DialogAnswer askThreeButtons(const ThreeButtonDialog &dialog) = 0;
    virtual void openUrl(const QUrl &url) = 0;
    // The print dialog: a printer for the confirmed job, or null if cancelled.
    virtual std::unique_ptr<QPrinter> choosePrinter() = 0;
};

// The platform in use. A PlatformScope must be alive.
Platform &platform();

// Makes a platform the one in use for as long as the scope lives. Start-up
// keeps it inside the QApplication's lifetime, so that the platform lets go
// of its X resources while Qt's connection is still open.
class PlatformScope {
public:
    explicit PlatformScope(std::unique_ptr<Platform> instance);
    ~PlatformScope();
    PlatformScope(const PlatformScope &) = delete;
    PlatformScope &operator=(const PlatformScope &) = delete;

private:
    std::unique_ptr<Platform> instance_;
    Platform *previous_;
};
