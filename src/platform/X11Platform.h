#pragma once

#include "Platform.h"
#include "X11ScreenGrabber.h"

#include <array>

typedef struct _XDisplay Display;
struct xcb_connection_t;

// The real platform: Qt for windows and dialogs, X11 on Qt's own connection
// for the screen's pixels and the keyboard. Using Qt's connection matters:
// X requests on one connection run in order, so a capture taken right after
// a window has been drawn sees the new frame.
class X11Platform final : public Platform {
public:
    X11Platform(Display *display, xcb_connection_t *connection);

    QPoint pointerPosition() override;
    void warpPointer(QPoint global) override;
    QImage captureRect(int left, int top, int width, int height) override;
    QImage captureDisplay(int index) override;
    QList<QRect> screenGeometries() override;
    QScreen *mainScreen() override;
    double backingScaleFactor(QScreen *screen) override;
    KeyState keyState() override;
    void beep() override;
    void showMessage(const QString &text) override;
    void showNotice(const QString &text) override;
    DialogAnswer askThreeButtons(const ThreeButtonDialog &dialog) override;
    void openUrl(const QUrl &url) override;
    std::unique_ptr<QPrinter> choosePrinter() override;

private:
    enum Key { SuperL, SuperR, AltL, AltR, ControlL, ControlR, ShiftL, ShiftR, Up, Down, KeyCount };
    void lookUpKeycodes();

    Display *display_;
    xcb_connection_t *connection_;
    X11ScreenGrabber grabber_;
    std::array<unsigned char, KeyCount> keycodes_{};
    qint64 lastKeycodeLookupMs_ = 0;
};
