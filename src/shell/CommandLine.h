#pragma once

#include "platform/DesktopAction.h"

#include <optional>

// What the command line asks for, read before any window or X connection.
struct CommandLine {
    // Set when the command line has been answered (--help, --version, or a
    // usage error, already told on standard error): the exit status.
    std::optional<int> exitStatus;
    // --action NAME: hand the action to the running Glintwell and end.
    std::optional<DesktopAction> action;
};

CommandLine readCommandLine(int argc, char **argv);

// Exit statuses besides 0.
// --action found no running Glintwell, or it (or a later start) could not
// hand its request over.
inline constexpr int kNotHandedOverStatus = 1;
// An unknown action, or --action without a name.
inline constexpr int kUsageStatus = 2;
