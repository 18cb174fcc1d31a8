/*
 * Reads the keys once and turns the Super+Alt or Super+Control chord into Auto Track or Normal.
 */
#include "AutoTrackChords.h"

#include "PanelActions.h"
#include "platform/Platform.h"

void pollAutoTrackChords()
{
    const KeyState keys = platform().keyState();
    if (keys.command && keys.option)
        perform(DesktopAction::AutoTrack);
    // Both tests use the same snapshot, so with Command, Option and Control all down both actions
    // run, and Normal, being last, wins.
    if (keys.command && keys.control)
        perform(DesktopAction::Normal);
}
