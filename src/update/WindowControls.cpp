/*
 * Sets up a label in place: given frame and font, the given horizontal alignment always vertically
 * centred, black plain text the user cannot select.
 */
#include "WindowControls.h"

void setUpLabel(QLabel &label, const QRect &frame, const QFont &font, Qt::Alignment alignment)
{
    label.setGeometry(frame);
    label.setFont(font);
    label.setAlignment(alignment | Qt::AlignVCenter);
    label.setTextFormat(Qt::PlainText);
    label.setTextInteractionFlags(Qt::NoTextInteraction);
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, Qt::black);
    label.setPalette(palette);
}
