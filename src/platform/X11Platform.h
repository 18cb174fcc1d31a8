#pragma once

#include "QtPlatform.h"
#include "X11KeyEvents.h"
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
    void prefetchWithPointer(int left, int top, int width, int height) override;
    QImage captureDisplay(int index) override;
    KeyState keyState() override;
    bool watchKeyChanges(std::function<void()> keysChanged) override;

private:
    enum Key { SuperL, SuperR, AltL, AltR, ControlL, ControlR, ShiftL, ShiftR, Up, Down, KeyCount };
    QRect devicePixels(int left, int top, int width, int height);
    // Hands the own connection's events to the screen-change record.
    void readEvents();
    void lookUpKeycodes();
    // Asks for the keyboard and the pointer in one round trip, and for the
    // prefetch's picture too when the caller is to read the pointer and the
    // screen there has changed.
    void queryKeysAndPointer(bool withPrefetch);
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
    // Between key events the keyboard is as last asked, and the polls need
    // not ask again.
    X11KeyEvents keyEvents_;
    std::function<void()> keysChanged_;
    std::array<unsigned char, KeyCount> keycodes_{};
    qint64 lastKeycodeLookupMs_ = 0;
    // The last answers, shared by the polls that come close together: the
    // tick's chord poll and pointer read, and the Control Panel's key poll.
    QElapsedTimer sinceQuery_;
    KeyState keys_;
    QPoint pointer_;
    bool pointerFresh_ = false; // no warp since the query
    // The rectangle to fetch with the pointer (device pixels, empty for
    // none), and the picture fetched with the last query.
    QRect prefetchRect_;
    QImage prefetched_;
    X11ScreenChanges::Mark prefetchedMark_ = 0;
    bool keysMayHaveChanged_ = true;
};
