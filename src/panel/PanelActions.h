#pragma once

#include "platform/DesktopAction.h"

// Does what the action's key chord does, whichever way it arrived: a polled
// chord, a desktop shortcut or a request from another start of the program.
void perform(DesktopAction action);
