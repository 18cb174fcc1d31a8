#pragma once

#include <QImage>
#include <QRect>
#include <QRegion>

#include <cstdint>
#include <optional>

struct xcb_connection_t;

// Copies rectangles of the X root window into pictures, through MIT-SHM when
// the server offers it and with a plain GetImage otherwise. Rectangles are in
// device pixels; what lies on no screen comes out black.
class X11ScreenGrabber {
public:
    explicit X11ScreenGrabber(xcb_connection_t *connection);
    ~X11ScreenGrabber();
    X11ScreenGrabber(const X11ScreenGrabber &) = delete;
    X11ScreenGrabber &operator=(const X11ScreenGrabber &) = delete;

    // A picture of rect's exact size, or a null image if the server refuses.
    QImage grab(const QRect &rect);

    // A capture sent now and received later, so that it shares its round
    // trip with other requests. Only one may be on its way at a time, and no
    // grab() in between.
    struct Sent {
        QRect rect;
        unsigned int sequence = 0;
        bool shared = false; // through MIT-SHM
    };
    // Sends the capture of a rectangle that lies wholly on the screens; none
    // for one that does not (grab() it instead).
    std::optional<Sent> send(const QRect &rect);
    // The picture sent for, or a null image if the server refused.
    QImage receive(const Sent &sent);

private:
    // The kept picture, at size, black but where visible (its own pixels).
    QImage &blankSpare(QSize size, const QRegion &visible);
    bool grabPart(const QRect &part, QImage &picture, QPoint at);
    Sent sendPart(const QRect &part);
    Sent sendPart(const QRect &part, bool shared);
    bool receivePart(const Sent &sent, QImage &picture, QPoint at);
    bool ensureShmSize(std::size_t bytes);
    void releaseShm();

    xcb_connection_t *connection_;
    uint32_t root_ = 0;
    bool formatUsable_ = false; // 24-bit depth stored as 32-bit little-endian pixels
    bool shmAvailable_ = false;
    uint32_t shmSegment_ = 0;
    unsigned char *shmAddress_ = nullptr;
    std::size_t shmSize_ = 0;
    QImage spare_;          // the last partly visible picture
    QRegion spareWritten_;  // where it shows a screen, in its own pixels
};
