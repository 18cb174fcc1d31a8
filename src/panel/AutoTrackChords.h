#pragma once

// The Auto Track chords, polled at the start of every Display Window tick:
// Command+Option (Super+Alt) switches Auto Track on, Command+Control
// (Super+Control) back to Normal. The keys are read live, whatever window has
// the keyboard.
void pollAutoTrackChords();
