#include "X11ScreenChanges.h"

#include "XcbReply.h"

#include <QtGlobal>

#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <algorithm>

namespace {
// Request numbers wrap at 32 bits: compare them as a distance.
bool before(uint32_t sequence, uint32_t mark)
{
    return int32_t(sequence - mark) < 0;
}
} // namespace

X11ScreenChanges::X11ScreenChanges(xcb_connection_t *connection) : connection_(connection)
{
    if (!connection_)
        return;
    const xcb_query_extension_reply_t *extension = xcb_get_extension_data(connection_, &xcb_damage_id);
    if (!extension || !extension->present) {
        qWarning("The X server offers no DAMAGE: the view is captured on every tick");
        return;
    }
    const XcbReply<xcb_damage_query_version_reply_t> version(xcb_damage_query_version_reply(
        connection_, xcb_damage_query_version(connection_, XCB_DAMAGE_MAJOR_VERSION, XCB_DAMAGE_MINOR_VERSION),
        nullptr));
    if (!version)
        return;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    const uint32_t damage = xcb_generate_id(connection_);
    // Delta rectangles: one report for each area newly drawn on since the
    // last capture cleared the server's record, none for drawing over it
    // again, so a busy screen sends few events.
    const XcbReply<xcb_generic_error_t> error(xcb_request_check(
        connection_, xcb_damage_create_checked(connection_, damage, root,
                                               XCB_DAMAGE_REPORT_LEVEL_DELTA_RECTANGLES)));
    if (error)
        return;
    damage_ = damage;
    notifyEvent_ = uint8_t(extension->first_event + XCB_DAMAGE_NOTIFY);
}

X11ScreenChanges::~X11ScreenChanges()
{
    if (damage_) {
        xcb_damage_destroy(connection_, damage_);
        xcb_flush(connection_);
    }
}

bool X11ScreenChanges::changedSinceCapture(const QRect &rect) const
{
    if (!damage_)
        return true;
    const auto found = std::find_if(watched_.begin(), watched_.end(),
                                    [&](const Watched &watched) { return watched.rect == rect; });
    return found == watched_.end() ||
           (found->drawnAfter && !before(*found->drawnAfter, found->since));
}

X11ScreenChanges::Mark X11ScreenChanges::captureStarting()
{
    if (!damage_)
        return 0;
    // The server's record starts afresh, so that drawing from here on is
    // reported again wherever it falls.
    return xcb_damage_subtract(connection_, damage_, XCB_NONE, XCB_NONE).sequence;
}

void X11ScreenChanges::captured(const QRect &rect, Mark mark)
{
    if (!damage_)
        return;
    std::optional<uint32_t> drawnAfter;
    const auto found = std::find_if(watched_.begin(), watched_.end(),
                                    [&](const Watched &watched) { return watched.rect == rect; });
    if (found != watched_.end()) {
        drawnAfter = found->drawnAfter;
        watched_.erase(found);
    }
    if (watched_.size() == kWatchedAtMost)
        watched_.erase(watched_.begin());
    watched_.push_back({rect, mark, drawnAfter});
}

bool X11ScreenChanges::take(const xcb_generic_event_t *event)
{
    if (!damage_ || (event->response_type & 0x7f) != notifyEvent_)
        return false;
    const auto *notify = reinterpret_cast<const xcb_damage_notify_event_t *>(event);
    const QRect area(notify->area.x, notify->area.y, notify->area.width, notify->area.height);
    // Whether it is news is told against the capture's start, when asked:
    // drawing reported before the capture was asked for is in the picture.
    for (Watched &watched : watched_) {
        if (watched.rect.intersects(area))
            watched.drawnAfter = event->full_sequence;
    }
    return true;
}
