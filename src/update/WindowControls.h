#pragma once

#include <QFont>
#include <QLabel>
#include <QRect>

// A label as the update windows draw them: black plain text in a fixed frame,
// not selectable.
void setUpLabel(QLabel &label, const QRect &frame, const QFont &font, Qt::Alignment alignment);
