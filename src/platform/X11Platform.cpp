#include "X11Platform.h"

#include "XcbReply.h"

#include <QCursor>
#include <QDateTime>
#include <QGuiApplication>
#include <QScreen>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <algorithm>
#include <cstdlib>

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
      grabber_(connection_.inUse), changes_(connection_.own)
{
    lookUpKeycodes();
    watchKeys();
}

void X11Platform::watchKeys()
{
    // Only on a connection whose events no one else reads.
    xcb_connection_t *own = connection_.own;
    if (!own)
        return;
    const xcb_query_extension_reply_t *extension = xcb_get_extension_data(own, &xcb_input_id);
    if (!extension || !extension->present)
        return;
    // From 2.1 on, raw events come whatever window has the keyboard, grabs
    // included.
    const XcbReply<xcb_input_xi_query_version_reply_t> version(
        xcb_input_xi_query_version_reply(own, xcb_input_xi_query_version(own, 2, 2), nullptr));
    if (!version || version->major_version < 2 ||
        (version->major_version == 2 && version->minor_version < 1))
        return;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(own)).data->root;
    struct {
        xcb_input_event_mask_t header;
        uint32_t bits;
    } mask{{XCB_INPUT_DEVICE_ALL, 1},
           XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE};
    const XcbReply<xcb_generic_error_t> error(
        xcb_request_check(own, xcb_input_xi_select_events_checked(own, root, 1, &mask.header)));
    if (!error)
        inputExtension_ = extension->major_opcode;
}

void X11Platform::readEvents()
{
    if (!connection_.own)
        return;
    while (xcb_generic_event_t *event = xcb_poll_for_event(connection_.own)) {
        if (!changes_.take(event) && inputExtension_ &&
            (event->response_type & 0x7f) == XCB_GE_GENERIC &&
            reinterpret_cast<const xcb_ge_generic_event_t *>(event)->extension == inputExtension_)
            keysMayHaveChanged_ = true;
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
        queryKeysAndPointer();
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
    const X11ScreenChanges::Mark mark = changes_.captureStarting();
    QImage picture = grabber_.grab(rect);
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
    readEvents();
    const bool stale = inputExtension_ ? keysMayHaveChanged_
                                       : !sinceQuery_.isValid() || sinceQuery_.elapsed() > kKeysFreshMs;
    if (stale)
        queryKeysAndPointer();
    return keys_;
}

void X11Platform::queryKeysAndPointer()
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
    const XcbReply<xcb_query_keymap_reply_t> keymap(
        xcb_query_keymap_reply(connection, keymapAsked, nullptr));
    const XcbReply<xcb_query_pointer_reply_t> pointer(
        xcb_query_pointer_reply(connection, pointerAsked, nullptr));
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
