/*
 * Sets up fixed-frame labels with the desktop's bold font and a single text colour.
 */
#include "FixedControls.h"

#include <QApplication>
#include <QLabel>

QFont boldSystemFont()
{
    QFont font = QApplication::font();
    font.setBold(true);
    return font;
}

void setUpLabel(QLabel &label, const QRect &frame, const QFont &font, Qt::Alignment alignment,
                QColor color)
{
    label.setGeometry(frame);
    label.setFont(font);
    // Only a missing vertical flag is added, so AlignLeft becomes AlignLeft | AlignVCenter while
    // AlignTop stays at the top.
    if (!(alignment & Qt::AlignVertical_Mask))
        alignment |= Qt::AlignVCenter;
    label.setAlignment(alignment);
    label.setTextFormat(Qt::PlainText);
    label.setTextInteractionFlags(Qt::NoTextInteraction);
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, color);
    label.setPalette(palette);
}
