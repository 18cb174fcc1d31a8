#pragma once

#include <QRect>

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <vector>


// Tells, through the DAMAGE extension, whether anything has been drawn on
// the screen in a rectangle since it was last captured, so that a still
// screen needs no capture. Rectangles are in device pixels of the root
// window. Its owner reads the connection's events and hands each to take().
class X11ScreenChanges {
public:
    // Without a connection of its own (null), everything counts as changed.
    explicit X11ScreenChanges(xcb_connection_t *connection);
    ~X11ScreenChanges();
    X11ScreenChanges(const X11ScreenChanges &) = delete;
    X11ScreenChanges &operator=(const X11ScreenChanges &) = delete;

    // Yes for a rectangle not captured lately, and always when the server
    // has no DAMAGE. The events read so far count.
    bool changedSinceCapture(const QRect &rect) const;
    // Whether the event was this watcher's (and taken into account).
    bool take(const xcb_generic_event_t *event);

    // Around a capture: what is drawn before captureStarting() returns is in
    // the picture; captured() then takes the rectangle as seen.
    using Mark = uint32_t;
    Mark captureStarting();
    void captured(const QRect &rect, Mark mark);

private:

    // The rectangles of the latest captures, newest last: a few, since the
    // Display Window and the Focus Meter each capture their own.
    struct Watched {
        QRect rect;
        Mark since; // drawing reported from this request on is news
        // The request after which drawing there was last reported, if ever.
        // Kept as a number rather than a yes, since a report may be read
        // between a capture's start and its end.
        std::optional<uint32_t> drawnAfter;
    };
    static constexpr std::size_t kWatchedAtMost = 4;

    xcb_connection_t *connection_;
    uint32_t damage_ = 0; // 0 when the server has no DAMAGE
    uint8_t notifyEvent_ = 0;
    std::vector<Watched> watched_;
};
