#pragma once

#include <QMainWindow>

class QAction;
class QTextEdit;

// The Help window: the user guide as one styled, editable text. At most one
// exists; closing it destroys it with any edits, so the next one shows the
// guide as shipped.
class Help : public QMainWindow {
    Q_OBJECT
public:
    // The one Help window, created and shown on first use.
    static Help *instance();
    // The Help window if one is open, else null.
    static Help *existing();
    ~Help() override;

    // The items of the window's menu bar (MenuBar2), by item name.
    QAction *menuItem(const QString &name) const;

    QTextEdit *TextArea1;

private:
    Help();
    void buildMenuBar2();
    void TextArea1_Open();
};
