#pragma once

#include "platform/Platform.h"

#include <QList>
#include <QPrinter>
#include <QRect>
#include <QStringList>

#include <deque>
#include <functional>

// A scripted platform for unit tests: the "screen" is a picture, the pointer
// and the keys are plain values, and dialogs answer from a queue. Everything
// the program asked for is recorded.
class FakePlatform final : public Platform {
public:
    QImage screen;                  // what captures see, global point (0, 0) at its corner
    QPoint pointer;
    QList<QRect> screens{QRect(0, 0, 1920, 1080)};
    KeyState keys;
    double scaleFactor = 1.0;
    bool captureFails = false;
    Capabilities can;               // what the desktop allows
    QString keysLine;               // the Control Panel's notes where keys are not polled
    QString onTopLine;
    // The desktop's answer to keeping the Display Window on top: empty when
    // it agrees, else its message.
    QString keepOnTopAnswer;
    // Whether the platform knows that nothing has been drawn on the screen
    // since each capture (the real one learns it from the X server).
    bool screenStill = false;

    QList<QPoint> warps;
    QList<QRect> captureRequests;    // (left, top, width, height) as asked
    int beeps = 0;
    int pointerControlAsks = 0;
    int keepOnTopRequests = 0;
    QStringList messages;
    QStringList notices;
    QList<ThreeButtonDialog> dialogs;
    std::deque<DialogAnswer> dialogAnswers; // Cancel when empty
    QList<QUrl> openedUrls;
    // The print dialog's answer: a PDF file to print to, or empty to cancel.
    QString printToPdf;
    // Runs inside a modal message or dialog, while it is "on screen".
    std::function<void()> whileModal;

    Capabilities capabilities() override { return can; }
    void preparePointerControl() override { ++pointerControlAsks; }
    QString keysInForce() override { return keysLine; }
    QString alwaysOnTopAdvice() override { return onTopLine; }
    QString keepDisplayWindowOnTop() override
    {
        ++keepOnTopRequests;
        return keepOnTopAnswer;
    }
    QPoint pointerPosition() override { return pointer; }
    void warpPointer(QPoint global) override
    {
        warps.append(global);
        pointer = global;
    }
    QImage captureRect(int left, int top, int width, int height) override;
    bool screenChangedSinceCapture(int, int, int, int) override { return !screenStill; }
    QImage captureDisplay(int index) override;
    QList<QRect> screenGeometries() override { return screens; }
    QScreen *mainScreen() override { return nullptr; }
    double backingScaleFactor(QScreen *) override { return scaleFactor; }
    KeyState keyState() override { return keys; }
    void beep() override { ++beeps; }
    void showMessage(const QString &text) override;
    void showNotice(const QString &text) override { notices.append(text); }
    DialogAnswer askThreeButtons(const ThreeButtonDialog &dialog) override;
    void openUrl(const QUrl &url) override { openedUrls.append(url); }
    std::unique_ptr<QPrinter> choosePrinter() override;
};

// Installs a fresh FakePlatform as the program's platform and returns it.
FakePlatform &installFakePlatform();

// Destroys the Control Panel and the Display Window and puts Module1 and
// prefModule back to their values before start-up.
void resetSharedState();
