#pragma once

#include <QImage>
#include <QPoint>
#include <QString>

#include <mutex>
#include <optional>

struct pw_thread_loop;
struct pw_context;
struct pw_core;
struct pw_stream;
struct spa_pod;

// A screen-cast stream of one monitor, received through PipeWire on a thread
// of its own: the latest frame and the pointer's latest position, as the
// frames' cursor metadata tells it.
class PipeWireStream {
public:
    PipeWireStream();
    ~PipeWireStream();
    PipeWireStream(const PipeWireStream &) = delete;
    PipeWireStream &operator=(const PipeWireStream &) = delete;

    // Connects to the node over the PipeWire remote that the portal opened
    // (the stream takes the descriptor); false with the reason if it cannot.
    bool connect(int remoteFd, unsigned node, QString *whyNot);

    // The latest whole frame (RGB32), null before the first.
    QImage frame() const;
    // The pointer in the frame's pixels, none until the desktop has told it
    // (it does once the pointer has moved over the monitor).
    std::optional<QPoint> cursor() const;

private:
    static void onParamChanged(void *self, uint32_t id, const spa_pod *param);
    static void onProcess(void *self);
    void takeBuffer();

    pw_thread_loop *loop_ = nullptr;
    pw_context *context_ = nullptr;
    pw_core *core_ = nullptr;
    pw_stream *stream_ = nullptr;
    struct Listener;
    Listener *listener_ = nullptr;

    // The negotiated format, set and read on the PipeWire thread.
    uint32_t videoFormat_ = 0;
    QSize videoSize_;

    mutable std::mutex mutex_;
    QImage frame_;
    std::optional<QPoint> cursor_;
};
