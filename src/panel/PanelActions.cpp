/*
 * Routes a desktop action to its effect. Auto Track and Normal change the shared tracking flag
 * directly, while Show, Hide and the magnification steps go to the Control Panel's methods, and
 * only while that panel exists.
 */
#include "PanelActions.h"

#include "Window2.h"
#include "state/SharedState.h"

#include <QLabel>

namespace {
void setAutoTrack(bool on)
{
    // The mode is kept as the text "True" or "False", not as a bool.
    Module1::AutoTrackMode = on ? QStringLiteral("True") : QStringLiteral("False");
    if (Window2 *panel = Window2::existing())
        panel->ATAlert->setVisible(on);
    // Only switching on resets XIndex and YIndex to 0; switching back to Normal leaves them as
    // they were.
    if (on) {
        Module1::XIndex = 0;
        Module1::YIndex = 0;
    }
}
} // namespace

void perform(DesktopAction action)
{
    // Handled before the panel lookup, so these two work even when no Control Panel exists.
    if (action == DesktopAction::AutoTrack || action == DesktopAction::Normal) {
        setAutoTrack(action == DesktopAction::AutoTrack);
        return;
    }
    // The rest act through the Control Panel, which may be gone while the
    // program ends.
    Window2 *panel = Window2::existing();
    if (!panel)
        return;
    switch (action) {
    case DesktopAction::Show:
        panel->showDisplayWindow();
        break;
    case DesktopAction::Hide:
        panel->hideDisplayWindow();
        break;
    case DesktopAction::MagnifyUp:
        panel->magnificationKeyUp();
        break;
    case DesktopAction::MagnifyDown:
        panel->magnificationKeyDown();
        break;
    // Listed only so that the switch names every enumerator; both cases have already returned
    // above.
    case DesktopAction::AutoTrack:
    case DesktopAction::Normal:
        break;
    }
}
