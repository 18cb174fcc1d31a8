#pragma once

// glintwell measure FILE [--at X,Y] [--bahtinov] [--json]: the Focus
// Meter's numbers for a star of a saved frame, with no display. Takes the
// arguments after "measure"; returns the exit status.
int runMeasureCommand(int argc, char **argv);

// The exit statuses, as --help states them.
namespace MeasureStatus {
inline constexpr int kMeasured = 0;
inline constexpr int kUsage = 2;
inline constexpr int kNoFile = 3;
inline constexpr int kNotAPicture = 4;
inline constexpr int kNothingFound = 5;
} // namespace MeasureStatus

// The usage of the command, for both --help texts.
extern const char *const kMeasureUsage;
