#include "X11ScreenGrabber.h"

#include "XcbReply.h"

#include <QGuiApplication>
#include <QRegion>
#include <QScreen>

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {
constexpr uint32_t kAllPlanes = ~0u;

// The union of the screens in device pixels: only there does the root
// window show anything.
QRegion screensInDevicePixels()
{
    QRegion region;
    for (QScreen *screen : QGuiApplication::screens()) {
        const double density = screen->devicePixelRatio();
        const QRect points = screen->geometry();
        region += QRect(qRound(points.x() * density), qRound(points.y() * density),
                        qRound(points.width() * density), qRound(points.height() * density));
    }
    return region;
}

// Four pixels at a time; GCC and Clang turn this into vector instructions.
using FourPixels = uint32_t __attribute__((vector_size(16)));

void copyRows(const unsigned char *source, int sourceStride, int rows, QImage &picture, QPoint at,
              int width)
{
    constexpr uint32_t opaque = 0xff000000u; // the X padding byte is no alpha
    uchar *bits = picture.bits();
    const qsizetype stride = picture.bytesPerLine();
    for (int row = 0; row < rows; ++row) {
        auto *target = bits + (at.y() + row) * stride + at.x() * 4;
        const unsigned char *pixels = source + row * sourceStride;
        int x = 0;
        for (; x + 4 <= width; x += 4) {
            FourPixels four;
            std::memcpy(&four, pixels + x * 4, sizeof four);
            four |= opaque;
            std::memcpy(target + x * 4, &four, sizeof four);
        }
        for (; x < width; ++x) {
            uint32_t pixel;
            std::memcpy(&pixel, pixels + x * 4, sizeof pixel);
            pixel |= opaque;
            std::memcpy(target + x * 4, &pixel, sizeof pixel);
        }
    }
}
} // namespace

X11ScreenGrabber::X11ScreenGrabber(xcb_connection_t *connection) : connection_(connection)
{
    const xcb_setup_t *setup = xcb_get_setup(connection_);
    const xcb_screen_t *screen = xcb_setup_roots_iterator(setup).data;
    root_ = screen->root;

    int bitsPerPixel = 0;
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it)) {
        if (it.data->depth == screen->root_depth)
            bitsPerPixel = it.data->bits_per_pixel;
    }
    formatUsable_ = screen->root_depth >= 24 && bitsPerPixel == 32 &&
                    setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;

    const XcbReply<xcb_shm_query_version_reply_t> version(
        xcb_shm_query_version_reply(connection_, xcb_shm_query_version(connection_), nullptr));
    shmAvailable_ = version != nullptr;
    if (!shmAvailable_)
        qWarning("The X server offers no MIT-SHM: captures take the slower plain path");
}

X11ScreenGrabber::~X11ScreenGrabber()
{
    releaseShm();
}

QImage X11ScreenGrabber::grab(const QRect &rect)
{
    if (rect.isEmpty() || !formatUsable_)
        return {};
    // The screens as they are now: a monitor may have come or gone.
    const QRegion visible = screensInDevicePixels().intersected(rect);
    QImage whole;
    QImage &picture = visible == QRegion(rect)
                          ? (whole = QImage(rect.size(), QImage::Format_RGB32))
                          : blankSpare(rect.size(), visible.translated(-rect.topLeft()));
    if (picture.isNull())
        return {};
    for (const QRect &part : visible) {
        if (!grabPart(part, picture, part.topLeft() - rect.topLeft())) {
            spare_ = QImage();
            return {};
        }
    }
    return picture;
}

// A Display Window larger than the screen reads itself back every tick:
// filling a new picture's off-screen part each time would cost a core. So
// the last partly visible picture is kept, and once its taker has let go of
// it, it is drawn into again: its black stays black, and only what showed a
// screen then and does not now needs blackening.
QImage &X11ScreenGrabber::blankSpare(QSize size, const QRegion &visible)
{
    QRegion stale;
    if (spare_.size() == size && spare_.isDetached()) {
        stale = spareWritten_ - visible;
    } else {
        spare_ = QImage(size, QImage::Format_RGB32);
        stale = QRect(QPoint(), size);
    }
    if (spare_.isNull())
        return spare_;
    constexpr uint32_t black = 0xff000000u;
    for (const QRect &part : stale)
        for (int y = part.top(); y <= part.bottom(); ++y)
            std::fill_n(reinterpret_cast<uint32_t *>(spare_.scanLine(y)) + part.left(),
                        part.width(), black);
    spareWritten_ = visible;
    return spare_;
}

bool X11ScreenGrabber::grabPart(const QRect &part, QImage &picture, QPoint at)
{
    return receivePart(sendPart(part), picture, at);
}

std::optional<X11ScreenGrabber::Sent> X11ScreenGrabber::send(const QRect &rect)
{
    // (QRegion::contains tells overlap only.)
    if (rect.isEmpty() || !formatUsable_ || screensInDevicePixels().intersected(rect) != QRegion(rect))
        return std::nullopt;
    return sendPart(rect);
}

QImage X11ScreenGrabber::receive(const Sent &sent)
{
    QImage picture(sent.rect.size(), QImage::Format_RGB32);
    if (picture.isNull() || !receivePart(sent, picture, QPoint()))
        return {};
    return picture;
}

bool X11ScreenGrabber::ensureShmSize(std::size_t bytes)
{
    if (shmAddress_ && bytes <= shmSize_)
        return true;
    releaseShm();
    // Grow in generous steps so that a window being resized does not
    // re-create the segment on every tick.
    bytes += bytes / 2;
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0)
        return false;
    void *address = shmat(id, nullptr, 0);
    if (address == reinterpret_cast<void *>(-1)) {
        shmctl(id, IPC_RMID, nullptr);
        return false;
    }
    const uint32_t segment = xcb_generate_id(connection_);
    const XcbReply<xcb_generic_error_t> error(
        xcb_request_check(connection_, xcb_shm_attach_checked(connection_, segment, id, 0)));
    // Once the server has attached it, mark the segment for removal so that
    // it goes away with the last user even if the program crashes.
    shmctl(id, IPC_RMID, nullptr);
    if (error) {
        shmdt(address);
        // A remote server, or one without access to our memory.
        qWarning("The X server cannot attach shared memory (X error %d): captures take the "
                 "slower plain path",
                 int(error->error_code));
        shmAvailable_ = false;
        return false;
    }
    shmSegment_ = segment;
    shmAddress_ = static_cast<unsigned char *>(address);
    shmSize_ = bytes;
    return true;
}

void X11ScreenGrabber::releaseShm()
{
    if (!shmAddress_)
        return;
    xcb_shm_detach(connection_, shmSegment_);
    xcb_flush(connection_);
    shmdt(shmAddress_);
    shmAddress_ = nullptr;
    shmSize_ = 0;
}

X11ScreenGrabber::Sent X11ScreenGrabber::sendPart(const QRect &part)
{
    const std::size_t bytes = std::size_t(part.width()) * part.height() * 4;
    return sendPart(part, shmAvailable_ && ensureShmSize(bytes));
}

X11ScreenGrabber::Sent X11ScreenGrabber::sendPart(const QRect &part, bool shared)
{
    const auto x = int16_t(part.x()), y = int16_t(part.y());
    const auto width = uint16_t(part.width()), height = uint16_t(part.height());
    const unsigned int sequence =
        shared ? xcb_shm_get_image(connection_, root_, x, y, width, height, kAllPlanes,
                                   XCB_IMAGE_FORMAT_Z_PIXMAP, shmSegment_, 0)
                     .sequence
               : xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, x, y, width, height,
                               kAllPlanes)
                     .sequence;
    return {part, sequence, shared};
}

bool X11ScreenGrabber::receivePart(const Sent &sent, QImage &picture, QPoint at)
{
    const QRect &part = sent.rect;
    if (sent.shared) {
        const XcbReply<xcb_shm_get_image_reply_t> reply(
            xcb_shm_get_image_reply(connection_, {sent.sequence}, nullptr));
        if (!reply)
            return receivePart(sendPart(part, false), picture, at); // the plain path may work
        copyRows(shmAddress_, part.width() * 4, part.height(), picture, at, part.width());
        return true;
    }
    const XcbReply<xcb_get_image_reply_t> reply(
        xcb_get_image_reply(connection_, {sent.sequence}, nullptr));
    if (!reply)
        return false;
    const int length = xcb_get_image_data_length(reply.get());
    const bool complete = length >= part.width() * part.height() * 4;
    if (complete)
        copyRows(xcb_get_image_data(reply.get()), part.width() * 4, part.height(), picture, at,
                 part.width());
    return complete;
}
