#include "AutoTrackChords.h"

#include "Window2.h"
#include "platform/Platform.h"
#include "shell/SharedState.h"

#include <QLabel>

void pollAutoTrackChords()
{
    const KeyState keys = platform().keyState();
    if (keys.command && keys.option) {
        Module1::AutoTrackMode = QStringLiteral("True");
        Window2::instance()->ATAlert->setVisible(true);
        Module1::XIndex = 0;
        Module1::YIndex = 0;
    }
    if (keys.command && keys.control) {
        Module1::AutoTrackMode = QStringLiteral("False");
        Window2::instance()->ATAlert->setVisible(false);
    }
}
