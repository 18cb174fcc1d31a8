#pragma once

#include "QtPlatform.h"
#include "X11ScreenChanges.h"
#include "X11ScreenGrabber.h"

#include <QElapsedTimer>

#include <array>
#include <cstdint>

typedef struct _XDisplay Display;
struct xcb_connection_t;

// The platform of an X11 session: Qt for windows and dialogs, X11 for the screen's
// pixels, the pointer and the keyboard. Those go over a connection of the
// platform's own when the server grants one: a reply there wakes only the
// thread that waits for it, where on Qt's connection it wakes Qt's X event
// thread as well.
class X11Platform final : public QtPlatform {
public:
    X11Platform(Display *display, xcb_connection_t *connection);

    QPoint pointerPosition() override;
    void warpPointer(QPoint global) override;
    QImage captureRect(int left, int top, int width, int height) override;
    bool screenChangedSinceCapture(int left, int top, int width, int height) override;
    QImage captureDisplay(int index) override;
    KeyState keyState() override;

private:
    enum Key { SuperL, SuperR, AltL, AltR, ControlL, ControlR, ShiftL, ShiftR, Up, Down, KeyCount };
    QRect devicePixels(int left, int top, int width, int height);
    // Key presses and releases as XInput2 raw events on the platform's own
    // connection: between them the keyboard is as last asked, and the polls
    // need not ask again.
    void watchKeys();
    // Hands the own connection's events to whom they concern.
    void readEvents();
    void lookUpKeycodes();
    // Asks for the keyboard and the pointer in one round trip.
    void queryKeysAndPointer();
    KeyState keysFrom(const unsigned char *keymap) const;

    // A connection of the platform's own, or Qt's when the server refuses a
    // second one.
    struct QueryConnection {
        QueryConnection(Display *display, xcb_connection_t *qtConnection);
        ~QueryConnection();
        QueryConnection(const QueryConnection &) = delete;
        QueryConnection &operator=(const QueryConnection &) = delete;
        xcb_connection_t *own = nullptr;
        xcb_connection_t *inUse = nullptr;
    };

    Display *display_;
    xcb_connection_t *qtConnection_;
    QueryConnection connection_; // outlives the grabber, which detaches its memory on it
    X11ScreenGrabber grabber_;
    X11ScreenChanges changes_; // reads the events of the platform's own connection
    std::array<unsigned char, KeyCount> keycodes_{};
    qint64 lastKeycodeLookupMs_ = 0;
    // The last answers, shared by the polls that come close together: the
    // tick's chord poll and pointer read, and the Control Panel's key poll.
    QElapsedTimer sinceQuery_;
    KeyState keys_;
    QPoint pointer_;
    bool pointerFresh_ = false; // no warp since the query
    uint8_t inputExtension_ = 0;  // XInput2's major opcode once keys are watched
    bool keysMayHaveChanged_ = true;
};
