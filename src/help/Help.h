#pragma once

#include "platform/SingleWindow.h"

class QAction;
class QTextEdit;

// The Help window: the user guide as one styled, editable text. At most one
// exists; closing it destroys it with any edits, so the next one shows the
// guide as shipped.
class Help : public SingleWindow<Help> {
    Q_OBJECT
public:
    // The items of the window's menu bar (MenuBar2), by item name.
    QAction *menuItem(const QString &name) const;

    QTextEdit *TextArea1;

private:
    friend SingleWindow<Help>;
    Help();
    void buildMenuBar2();
    void TextArea1_Open();
};
