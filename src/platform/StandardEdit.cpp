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
    case EditCommand::Delete: break; // differs between the two, see below
    }
}
} // namespace

void editFocusedText(EditCommand command)
{
    QWidget *focus = QApplication::focusWidget();
    if (auto *line = qobject_cast<QLineEdit *>(focus)) {
        if (command == EditCommand::Delete) {
            if (!line->isReadOnly())
                line->del();
        } else {
            apply(line, command);
        }
    } else if (auto *text = qobject_cast<QTextEdit *>(focus)) {
        if (command == EditCommand::Delete) {
            if (!text->isReadOnly())
                text->textCursor().removeSelectedText();
        } else {
            apply(text, command);
        }
    }
}
