/*
 * Sends a desktop edit command to the line edit or text area that has the focus. A read-only
 * control refuses the commands that would change its text, and any other focused widget is left
 * alone.
 */
#include "StandardEdit.h"

#include <QApplication>
#include <QLineEdit>
#include <QTextEdit>

namespace {
template <typename Editor> void apply(Editor *editor, EditCommand command)
{
    switch (command) {
    case EditCommand::Undo: editor->undo(); break;
    case EditCommand::Cut: editor->cut(); break;
    case EditCommand::Copy: editor->copy(); break;
    case EditCommand::Paste: editor->paste(); break;
    case EditCommand::SelectAll: editor->selectAll(); break;
    // The caller handles Delete: a line edit calls del(), while a text area removes its cursor's
    // selection.
    case EditCommand::Delete: break; // differs between the two, see below
    }
}

// Commands that would change the text; a read-only control refuses them
// (Qt's own slots do not check).
bool changesText(EditCommand command)
{
    // Undo, Cut, Paste and Delete count as changes, so only Copy and SelectAll still work on a
    // read-only control.
    return command != EditCommand::Copy && command != EditCommand::SelectAll;
}
} // namespace

void editFocusedText(EditCommand command)
{
    QWidget *focus = QApplication::focusWidget();
    if (auto *line = qobject_cast<QLineEdit *>(focus)) {
        if (line->isReadOnly() && changesText(command))
            return;
        if (command == EditCommand::Delete)
            line->del();
        else
            apply(line, command);
    } else if (auto *text = qobject_cast<QTextEdit *>(focus)) {
        if (text->isReadOnly() && changesText(command))
            return;
        if (command == EditCommand::Delete)
            text->textCursor().removeSelectedText();
        else
            apply(text, command);
    }
}
