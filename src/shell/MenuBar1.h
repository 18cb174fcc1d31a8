#pragma once

class QAction;
class QMainWindow;
class QString;

// The application's menu bar. Linux has no application menu, so it sits on
// the program's windows (all but the Help window, which has its own), and
// File also carries Quit. The items are shared: one action per item name.
namespace MenuBar1 {
// Gives window a menu bar with every menu and item.
void installOn(QMainWindow *window);
// The item of the given name (FilePrintHelp, HelpShow, ...).
QAction *item(const QString &name);
} // namespace MenuBar1
