#include "X11KeyEvents.h"

#include "XcbReply.h"

#include <X11/Xlib.h>
#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cstdlib>

namespace {
// Whether the server sends raw key events to this connection from now on.
bool selectRawKeys(xcb_connection_t *connection)
{
    const xcb_query_extension_reply_t *extension = xcb_get_extension_data(connection, &xcb_input_id);
    if (!extension || !extension->present)
        return false;
    // From 2.1 on, raw events come whatever window has the keyboard, grabs
    // included.
    const XcbReply<xcb_input_xi_query_version_reply_t> version(xcb_input_xi_query_version_reply(
        connection, xcb_input_xi_query_version(connection, 2, 2), nullptr));
    if (!version || version->major_version < 2 ||
        (version->major_version == 2 && version->minor_version < 1))
        return false;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    struct {
        xcb_input_event_mask_t header;
        uint32_t bits;
    } mask{{XCB_INPUT_DEVICE_ALL, 1},
           XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE};
    const XcbReply<xcb_generic_error_t> error(
        xcb_request_check(connection, xcb_input_xi_select_events_checked(connection, root, 1, &mask.header)));
    return !error;
}
} // namespace

X11KeyEvents::X11KeyEvents(Display *display)
{
    xcb_connection_t *connection = xcb_connect(DisplayString(display), nullptr);
    if (xcb_connection_has_error(connection) || !selectRawKeys(connection)) {
        xcb_disconnect(connection);
        return;
    }
    connection_ = connection;
    notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection_),
                                                  QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { take(); });
}

X11KeyEvents::~X11KeyEvents()
{
    notifier_.reset();
    if (connection_)
        xcb_disconnect(connection_);
}

bool X11KeyEvents::take()
{
    if (!connection_)
        return false;
    bool any = false;
    // Until the connection's buffer and socket are empty, so that the
    // notifier fires again for the next key.
    while (xcb_generic_event_t *event = xcb_poll_for_event(connection_)) {
        any = true;
        std::free(event);
    }
    // A broken connection stays readable: stop listening rather than spin.
    if (xcb_connection_has_error(connection_))
        notifier_->setEnabled(false);
    if (any && keysChanged_)
        keysChanged_();
    return any;
}
