#pragma once

#include <QSocketNotifier>

#include <cstdint>
#include <functional>
#include <memory>

typedef struct _XDisplay Display;
struct xcb_connection_t;

// Every key press and release on the X server, whatever window has the
// keyboard, as XInput2 raw events on a connection of their own: nothing else
// arrives there, so the program wakes for a key and for nothing else.
class X11KeyEvents {
public:
    // Watching needs XInput2 2.1 and a connection of its own; watching()
    // says whether the server gave both.
    explicit X11KeyEvents(Display *display);
    ~X11KeyEvents();
    X11KeyEvents(const X11KeyEvents &) = delete;
    X11KeyEvents &operator=(const X11KeyEvents &) = delete;

    bool watching() const { return connection_ != nullptr; }
    // Called, on the user-interface thread, after a key went down or up;
    // from within take() as well.
    void setHandler(std::function<void()> keysChanged) { keysChanged_ = std::move(keysChanged); }
    // Reads the events that have come, without waiting: whether any did.
    bool take();

private:
    xcb_connection_t *connection_ = nullptr;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::function<void()> keysChanged_;
};
