#pragma once

#include "platform/PipeWireStream.h"

#include <QImage>
#include <QObject>
#include <QPoint>
#include <QString>

#include <optional>

// The test's own eye and hand on the headless compositor, through mutter's
// own screen-cast and remote-desktop interfaces (no portal, so no dialog): a
// cast of the monitor with the pointer as metadata, pointer moves and
// clicks. For answering the real portal's dialogs, whose answer must come
// from outside the program that asked.
class MutterRemote : public QObject {
    Q_OBJECT
public:
    ~MutterRemote() override;
    // Starts the sessions; false with the reason when mutter refuses.
    bool start(QString *whyNot);

    QImage screen() const { return stream_.frame(); }
    std::optional<QPoint> pointer() const { return stream_.cursor(); }
    void movePointer(QPoint to);
    void click(QPoint at);

private slots:
    void streamAdded(uint node);

private:
    PipeWireStream stream_;
    QString remoteSession_;
    QString castStream_;
    uint node_ = 0;
};
