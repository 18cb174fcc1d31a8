#pragma once

#include <QColor>
#include <QFont>
#include <QRect>

class QLabel;

// Controls of the program's fixed-layout windows, whose frames are given in
// window coordinates.

// The desktop's own font, bold.
QFont boldSystemFont();

// A label in a fixed frame: plain text of one colour, not selectable. The
// text is centred vertically unless alignment says otherwise.
void setUpLabel(QLabel &label, const QRect &frame, const QFont &font, Qt::Alignment alignment,
                QColor color = Qt::black);
