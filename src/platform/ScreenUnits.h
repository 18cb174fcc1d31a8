#pragma once

// Screen coordinates and sizes as whole numbers, shared by every window that
// captures the screen.

// The one conversion of a real coordinate or size to an integer: truncation
// toward zero, saturated at the ends of the 32-bit range (NaN gives 0).
int ToInt(double value);

// A screen's device pixels per point as the geometry uses it: a ratio that
// is not a positive number counts as 1.
double usablePixelsPerPoint(double ratio);
