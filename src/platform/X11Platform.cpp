#include "X11Platform.h"

#include "XcbReply.h"

#include <QCursor>
#include <QDateTime>
#include <QGuiApplication>
#include <QScreen>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <utility>

X11Platform::QueryConnection::QueryConnection(Display *display, xcb_connection_t *qtConnection)
    : own(xcb_connect(DisplayString(display), nullptr)), inUse(qtConnection)
{
    if (xcb_connection_has_error(own)) {
        qWarning("The X server refused a second connection: captures and polls share Qt's");
        xcb_disconnect(own);
        own = nullptr;
        return;
    }
    inUse = own;
}

X11Platform::QueryConnection::~QueryConnection()
{
    if (own)
        xcb_disconnect(own);
}

X11Platform::X11Platform(Display *display, xcb_connection_t *connection)
    : display_(display), qtConnection_(connection), connection_(display, connection),
      grabber_(connection_.inUse), changes_(connection_.own), keyEvents_(display)
{
    lookUpKeycodes();
    keyEvents_.setHandler([this] {
        keysMayHaveChanged_ = true;
        if (keysChanged_)
            keysChanged_();
    });
}

void X11Platform::readEvents()
{
    if (!connection_.own)
        return;
    while (xcb_generic_event_t *event = xcb_poll_for_event(connection_.own)) {
        changes_.take(event);
        std::free(event);
    }
}

namespace {
// Where key events cannot be watched, keys polled this recently are not
// asked for again: the Control Panel's poll, every 50 ms, then shares the
// tick's answer every other time.
constexpr qint64 kKeysFreshMs = 25;
// The pointer read with the keys stands for the tick's own read.
constexpr qint64 kPointerFreshMs = 5;

// Device pixels of the root window to global points, as Qt converts them:
// from the origin of the screen that shows the pixel.
QPoint pointsFromDevicePixels(QPoint device)
{
    for (QScreen *screen : QGuiApplication::screens()) {
        const double density = screen->devicePixelRatio();
        const QRect points = screen->geometry();
        const QRect pixels(points.topLeft(), points.size() * density);
        if (pixels.contains(device))
            return (device - points.topLeft()) / density + points.topLeft();
    }
    return device;
}
} // namespace

QPoint X11Platform::pointerPosition()
{
    if (!pointerFresh_ || !sinceQuery_.isValid() || sinceQuery_.elapsed() > kPointerFreshMs)
        queryKeysAndPointer(true);
    pointerFresh_ = false;
    return pointer_;
}

void X11Platform::warpPointer(QPoint global)
{
    QCursor::setPos(global);
    pointerFresh_ = false;
}

QImage X11Platform::captureRect(int left, int top, int width, int height)
{
    if (width <= 0 || height <= 0)
        return {};
    // What Qt has drawn reaches the server before the capture is asked for.
    xcb_flush(qtConnection_);
    const QRect rect = devicePixels(left, top, width, height);
    // The picture fetched with the pointer a moment ago, when it is the one.
    const bool prefetched = !prefetched_.isNull() && rect == prefetchRect_ &&
                            sinceQuery_.elapsed() <= kPointerFreshMs;
    QImage picture = std::exchange(prefetched_, QImage());
    if (prefetched) {
        changes_.captured(rect, prefetchedMark_);
        return picture;
    }
    const X11ScreenChanges::Mark mark = changes_.captureStarting();
    picture = grabber_.grab(rect);
    if (!picture.isNull())
        changes_.captured(rect, mark);
    return picture;
}

bool X11Platform::screenChangedSinceCapture(int left, int top, int width, int height)
{
    if (width <= 0 || height <= 0)
        return true;
    readEvents();
    return changes_.changedSinceCapture(devicePixels(left, top, width, height));
}

void X11Platform::prefetchWithPointer(int left, int top, int width, int height)
{
    prefetchRect_ = width > 0 && height > 0 ? devicePixels(left, top, width, height) : QRect();
}

QRect X11Platform::devicePixels(int left, int top, int width, int height)
{
    const double density = backingScaleFactor(mainScreen());
    return QRect(QPoint(qRound(left * density), qRound(top * density)), QSize(width, height));
}

QImage X11Platform::captureDisplay(int index)
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (index < 0 || index >= screens.size())
        return {};
    QScreen *screen = screens.at(index);
    const double density = screen->devicePixelRatio();
    const QRect points = screen->geometry();
    return grabber_.grab(QRect(qRound(points.x() * density), qRound(points.y() * density),
                               qRound(points.width() * density), qRound(points.height() * density)));
}

void X11Platform::lookUpKeycodes()
{
    static constexpr std::array<KeySym, KeyCount> keysyms = {
        XK_Super_L, XK_Super_R, XK_Alt_L, XK_Alt_R, XK_Control_L,
        XK_Control_R, XK_Shift_L, XK_Shift_R, XK_Up, XK_Down};
    // Xlib caches the keyboard mapping; refresh it in case another client
    // (xdotool, a keyboard layout switch) has changed it since.
    XMappingEvent mapping{};
    mapping.type = MappingNotify;
    mapping.display = display_;
    mapping.request = MappingKeyboard;
    mapping.first_keycode = 8;
    mapping.count = 248;
    XRefreshKeyboardMapping(&mapping);
    for (int key = 0; key < KeyCount; ++key)
        keycodes_[key] = static_cast<unsigned char>(XKeysymToKeycode(display_, keysyms[key]));
    lastKeycodeLookupMs_ = QDateTime::currentMSecsSinceEpoch();
}

KeyState X11Platform::keyState()
{
    keyEvents_.take();
    const bool stale = keyEvents_.watching()
                           ? keysMayHaveChanged_
                           : !sinceQuery_.isValid() || sinceQuery_.elapsed() > kKeysFreshMs;
    if (stale)
        queryKeysAndPointer(false);
    return keys_;
}

bool X11Platform::watchKeyChanges(std::function<void()> keysChanged)
{
    keysChanged_ = std::move(keysChanged);
    return keyEvents_.watching();
}

void X11Platform::queryKeysAndPointer(bool withPrefetch)
{
    // A key bound to no keycode may have been mapped meanwhile; look again,
    // but not on every poll.
    const bool anyUnmapped = std::find(keycodes_.begin(), keycodes_.end(), 0) != keycodes_.end();
    if (anyUnmapped && QDateTime::currentMSecsSinceEpoch() - lastKeycodeLookupMs_ > 2000)
        lookUpKeycodes();

    xcb_connection_t *connection = connection_.inUse;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const xcb_query_keymap_cookie_t keymapAsked = xcb_query_keymap(connection);
    const xcb_query_pointer_cookie_t pointerAsked = xcb_query_pointer(connection, root);
    prefetched_ = QImage();
    std::optional<X11ScreenGrabber::Sent> pictureAsked;
    if (withPrefetch && !prefetchRect_.isEmpty()) {
        readEvents();
        if (changes_.changedSinceCapture(prefetchRect_)) {
            xcb_flush(qtConnection_); // as in captureRect
            prefetchedMark_ = changes_.captureStarting();
            pictureAsked = grabber_.send(prefetchRect_);
        }
    }
    const XcbReply<xcb_query_keymap_reply_t> keymap(
        xcb_query_keymap_reply(connection, keymapAsked, nullptr));
    const XcbReply<xcb_query_pointer_reply_t> pointer(
        xcb_query_pointer_reply(connection, pointerAsked, nullptr));
    if (pictureAsked)
        prefetched_ = grabber_.receive(*pictureAsked);
    sinceQuery_.start();
    // Key events read from here on are news, or at worst old news.
    keysMayHaveChanged_ = !keymap;
    keys_ = keymap ? keysFrom(keymap->keys) : KeyState{};
    pointer_ = pointer ? pointsFromDevicePixels(QPoint(pointer->root_x, pointer->root_y))
                       : QCursor::pos();
    pointerFresh_ = true;
}

KeyState X11Platform::keysFrom(const unsigned char *keymap) const
{
    const auto down = [&](Key key) {
        const unsigned code = keycodes_[key];
        return code != 0 && (keymap[code / 8] & (1u << (code % 8))) != 0;
    };
    KeyState state;
    state.command = down(SuperL) || down(SuperR);
    state.option = down(AltL) || down(AltR);
    state.control = down(ControlL) || down(ControlR);
    state.shift = down(ShiftL) || down(ShiftR);
    state.upArrow = down(Up);
    state.downArrow = down(Down);
    return state;
}
