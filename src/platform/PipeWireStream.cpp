/*
 * Receives one monitor's screen cast over a PipeWire remote, on a PipeWire thread loop, and keeps
 * the newest frame and pointer position for the user-interface thread. connect builds the loop,
 * context, core and stream, offers four raw 32-bit formats and registers two callbacks.
 * onParamChanged records the negotiated format and asks for cursor and header metadata. onProcess
 * drains the queued buffers, converts the newest one to RGB32 and returns it to the stream. frame
 * and cursor return copies under the mutex that takeBuffer holds only while storing.
 */
#include "PipeWireStream.h"

#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include <unistd.h>

namespace {
// Room for the cursor's bitmap in the metadata. A desktop offers a fixed
// size (mutter 384 x 384); a range that stops below it gets no cursor
// metadata at all, so accept up to 1024 x 1024.
constexpr int cursorMetaSize(int width, int height)
{
    // For example, 64 x 64 needs the two structs plus 16384 bytes, and 1024 x 1024 needs the
    // structs plus 4194304 bytes.
    return int(sizeof(spa_meta_cursor) + sizeof(spa_meta_bitmap)) + width * height * 4;
}

// The formats whose pixels Qt reads as they are, in the order preferred.
QImage::Format imageFormat(uint32_t videoFormat)
{
    // Any other negotiated format maps to Invalid; takeBuffer then keeps the cursor but makes no
    // picture.
    switch (videoFormat) {
    case SPA_VIDEO_FORMAT_BGRx:
        return QImage::Format_RGB32;
    case SPA_VIDEO_FORMAT_BGRA:
        return QImage::Format_ARGB32;
    case SPA_VIDEO_FORMAT_RGBx:
        return QImage::Format_RGBX8888;
    case SPA_VIDEO_FORMAT_RGBA:
        return QImage::Format_RGBA8888;
    default:
        return QImage::Format_Invalid;
    }
}
} // namespace

// Keeps the hook and the event table together on the heap so both outlive connect, because the
// stream holds pointers to them.
struct PipeWireStream::Listener {
    spa_hook hook{};
    pw_stream_events events{};
};

PipeWireStream::PipeWireStream()
{
    // pw_init must run before any other PipeWire call; the two null arguments pass no command-line
    // options.
    pw_init(nullptr, nullptr);
}

PipeWireStream::~PipeWireStream()
{
    // The loop thread is stopped first so that no callback runs while the stream, core and context
    // are torn down in the reverse order of their creation.
    if (loop_)
        pw_thread_loop_stop(loop_);
    if (stream_)
        pw_stream_destroy(stream_);
    if (core_)
        pw_core_disconnect(core_);
    if (context_)
        pw_context_destroy(context_);
    if (loop_)
        pw_thread_loop_destroy(loop_);
    delete listener_;
}

bool PipeWireStream::connect(int remoteFd, unsigned node, QString *whyNot)
{
    loop_ = pw_thread_loop_new("glintwell-cast", nullptr);
    // Each object needs the one before it; a null loop leaves context_ null, which the next test
    // catches.
    context_ = loop_ ? pw_context_new(pw_thread_loop_get_loop(loop_), nullptr, 0) : nullptr;
    if (!context_ || pw_thread_loop_start(loop_) != 0) {
        ::close(remoteFd);
        *whyNot = QStringLiteral("PipeWire could not start");
        return false;
    }
    // The lock keeps the running loop thread away from the core and stream while they are built
    // and the listener is attached.
    pw_thread_loop_lock(loop_);
    core_ = pw_context_connect_fd(context_, remoteFd, nullptr, 0);
    if (!core_) {
        pw_thread_loop_unlock(loop_);
        *whyNot = QStringLiteral("cannot connect to PipeWire through the portal");
        return false;
    }
    stream_ = pw_stream_new(core_, "Glintwell",
                            pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY,
                                              "Capture", PW_KEY_MEDIA_ROLE, "Screen", nullptr));
    listener_ = new Listener;
    listener_->events.version = PW_VERSION_STREAM_EVENTS;
    listener_->events.param_changed = &PipeWireStream::onParamChanged;
    listener_->events.process = &PipeWireStream::onProcess;
    pw_stream_add_listener(stream_, &listener_->hook, &listener_->events, this);

    // The format pod is built in this stack buffer and read by pw_stream_connect before connect
    // returns.
    uint8_t buffer[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
    spa_rectangle size = SPA_RECTANGLE(1920, 1080);
    spa_rectangle smallest = SPA_RECTANGLE(1, 1);
    spa_rectangle largest = SPA_RECTANGLE(16384, 16384);
    spa_fraction rate = SPA_FRACTION(30, 1);
    spa_fraction slowest = SPA_FRACTION(0, 1);
    spa_fraction fastest = SPA_FRACTION(1000, 1);
    // An enumeration's first entry is its default and the rest are the choices, so BGRx appears
    // twice. The 1920 x 1080 size at 30 frames per second is only the preferred point within the
    // ranges.
    const spa_pod *format = static_cast<const spa_pod *>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
        SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw),
        SPA_FORMAT_VIDEO_format,
        SPA_POD_CHOICE_ENUM_Id(5, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx,
                               SPA_VIDEO_FORMAT_BGRA, SPA_VIDEO_FORMAT_RGBx, SPA_VIDEO_FORMAT_RGBA),
        SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&size, &smallest, &largest),
        SPA_FORMAT_VIDEO_framerate, SPA_POD_CHOICE_RANGE_Fraction(&rate, &slowest, &fastest)));
    // AUTOCONNECT links the stream to the node, and MAP_BUFFERS has PipeWire map memory-fd buffers
    // so that data.data can be read.
    const int status = pw_stream_connect(
        stream_, PW_DIRECTION_INPUT, node,
        static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS),
        &format, 1);
    pw_thread_loop_unlock(loop_);
    if (status < 0) {
        *whyNot = QStringLiteral("cannot connect to the screen-cast stream %1").arg(node);
        return false;
    }
    return true;
}

QImage PipeWireStream::frame() const
{
    std::lock_guard lock(mutex_);
    return frame_;
}

std::optional<QPoint> PipeWireStream::cursor() const
{
    std::lock_guard lock(mutex_);
    return cursor_;
}

void PipeWireStream::onParamChanged(void *self, uint32_t id, const spa_pod *param)
{
    auto *stream = static_cast<PipeWireStream *>(self);
    // Only a format change is handled; a null param means the format was cleared.
    if (id != SPA_PARAM_Format || !param)
        return;
    spa_video_info_raw info{};
    if (spa_format_video_raw_parse(param, &info) < 0)
        return;
    stream->videoFormat_ = info.format;
    stream->videoSize_ = QSize(int(info.size.width), int(info.size.height));

    uint8_t buffer[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
    // Three params: cursor metadata sized by the range above, a header on each buffer, and buffers
    // the stream can map, either memfd or plain memory.
    const spa_pod *params[3];
    params[0] = static_cast<const spa_pod *>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
        SPA_POD_Id(SPA_META_Cursor), SPA_PARAM_META_size,
        SPA_POD_CHOICE_RANGE_Int(cursorMetaSize(64, 64), cursorMetaSize(1, 1),
                                 cursorMetaSize(1024, 1024))));
    params[1] = static_cast<const spa_pod *>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
        SPA_POD_Id(SPA_META_Header), SPA_PARAM_META_size, SPA_POD_Int(sizeof(spa_meta_header))));
    params[2] = static_cast<const spa_pod *>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_dataType,
        SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemFd) | (1 << SPA_DATA_MemPtr))));
    pw_stream_update_params(stream->stream_, params, 3);
}

void PipeWireStream::onProcess(void *self)
{
    static_cast<PipeWireStream *>(self)->takeBuffer();
}

void PipeWireStream::takeBuffer()
{
    // Only the newest buffer matters; give the older ones straight back.
    pw_buffer *newest = nullptr;
    // Every queued buffer is dequeued and each older one goes straight back, so with three
    // waiting, the first two are requeued and the third is kept.
    while (pw_buffer *next = pw_stream_dequeue_buffer(stream_)) {
        if (newest)
            pw_stream_queue_buffer(stream_, newest);
        newest = next;
    }
    if (!newest)
        return;
    spa_buffer *buffer = newest->buffer;

    std::optional<QPoint> cursor;
    if (const auto *meta = static_cast<const spa_meta_cursor *>(
            spa_buffer_find_meta_data(buffer, SPA_META_Cursor, sizeof(spa_meta_cursor)))) {
        // An invalid cursor entry leaves cursor empty, so the last known position stays in place.
        if (spa_meta_cursor_is_valid(meta))
            cursor = QPoint(meta->position.x, meta->position.y);
    }

    // A buffer may carry the cursor alone: no pixels, or flagged corrupted.
    QImage picture;
    const spa_data &data = buffer->datas[0];
    const QImage::Format format = imageFormat(videoFormat_);
    if (buffer->n_datas > 0 && data.data && data.chunk && data.chunk->size > 0 &&
        !(data.chunk->flags & SPA_CHUNK_FLAG_CORRUPTED) && format != QImage::Format_Invalid) {
        // A zero stride means tightly packed rows of four bytes per pixel; a 1920-pixel row then
        // has a stride of 7680.
        const int stride = data.chunk->stride > 0 ? data.chunk->stride : videoSize_.width() * 4;
        const qsizetype needed = qsizetype(stride) * videoSize_.height();
        // The frame must lie inside the mapped memory: offset plus stride times height may not
        // exceed maxsize.
        if (videoSize_.width() > 0 && stride >= videoSize_.width() * 4 &&
            qsizetype(data.chunk->offset) + needed <= qsizetype(data.maxsize)) {
            const uchar *pixels = static_cast<const uchar *>(data.data) + data.chunk->offset;
            // Copied out: the buffer goes back to the desktop below.
            const QImage wrapped(pixels, videoSize_.width(), videoSize_.height(), stride, format);
            // Both branches produce a deep RGB32 copy, so the image no longer points into the
            // buffer.
            picture = format == QImage::Format_RGB32 ? wrapped.copy()
                                                     : wrapped.convertToFormat(QImage::Format_RGB32);
        }
    }
    // The buffer is requeued before the lock is taken, so the desktop gets it back whatever
    // happens to the frame.
    pw_stream_queue_buffer(stream_, newest);

    std::lock_guard lock(mutex_);
    // Only fresh values replace stored ones, so a cursor-only buffer keeps the last frame, and a
    // frame without cursor metadata keeps the last position.
    if (cursor)
        cursor_ = cursor;
    if (!picture.isNull())
        frame_ = picture;
}
