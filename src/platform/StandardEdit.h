#pragma once

// The desktop's standard editing commands, acting on the text control that
// has the keyboard focus (a line edit or a text area); nothing elsewhere.
enum class EditCommand { Undo, Cut, Copy, Paste, Delete, SelectAll };
void editFocusedText(EditCommand command);
