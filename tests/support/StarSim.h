#pragma once

#include <QPoint>
#include <QPointF>
#include <QProcess>
#include <QString>
#include <QStringList>

// starsim, the stand-in for the camera's Live View, run for an end-to-end
// test: it reports the star's global position on every frame.
class StarSim {
public:
    bool start(const QStringList &arguments);
    ~StarSim();
    // The star's latest reported position.
    QPointF star();

private:
    QProcess process_;
    QString output_;
};

// The pointer's position as the X server has it (xdotool).
QPoint pointer();

// Holds the keys down for a moment, as a user presses a chord.
void press(const QString &keys, int holdMs = 400);
