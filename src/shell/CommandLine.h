#pragma once

#include <optional>

// The GNU informational options, answered before any window or X connection:
// --version and --help print and return the exit status; otherwise nullopt.
std::optional<int> answerInformationalOptions(int argc, char **argv);
