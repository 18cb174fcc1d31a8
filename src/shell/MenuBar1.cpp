#include "MenuBar1.h"

#include "Quit.h"
#include "display/ShowInTheOpen.h"
#include "display/PreciseTrack.h"
#include "focus/FocusMeter.h"
#include "help/AboutBox.h"
#include "help/Help.h"
#include "help/PrintHelp.h"
#include "platform/StandardEdit.h"
#include "state/Settings.h"
#include "state/ApplicationCommands.h"
#include "update/selfTest.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QKeySequence>
#include <QMenuBar>

#include <functional>
#include <map>

namespace {
struct ItemEntry {
    const char *name;
    const char *text; // "-" for a separator
    QKeySequence shortcut;
    std::function<void()> command;
    std::function<bool()> checked = {}; // a check item: its state when the menu is made
};

// View > Precise Tracking: the tracking follows the choice at once, and the
// settings file keeps it.
void choosePreciseTracking()
{
    const bool on = MenuBar1::item(QStringLiteral("ViewPreciseTracking"))->isChecked();
    setPreciseTracking(on);
    writePreciseTracking(on);
}

struct MenuEntry {
    const char *name;
    const char *text;
    std::vector<ItemEntry> items;
};

// Help and About open at their fixed place each time, unless the Display
// Window or the screen's edge is in the way.
void showAtTopLeft(QWidget *window)
{
    showInTheOpenAt(window, kWindowsFirstPlace);
}

const std::vector<MenuEntry> &menus()
{
    static const std::vector<MenuEntry> table = {
        {"FileMenu", "File",
         {{"FilePrintHelp", "Print Help", QKeySequence::Print, [] { printHelp(); }},
          {"FileQuit", "&Quit", ApplicationCommands::kQuitShortcut, [] { quitGlintwell(); }}}},
        {"EditMenu", "&Edit",
         {{"EditUndo", "&Undo", QKeySequence::Undo, [] { editFocusedText(EditCommand::Undo); }},
          {"UntitledMenu0", "-", {}, {}},
          {"EditCut", "Cu&t", QKeySequence::Cut, [] { editFocusedText(EditCommand::Cut); }},
          {"EditCopy", "&Copy", QKeySequence::Copy, [] { editFocusedText(EditCommand::Copy); }},
          {"EditPaste", "&Paste", QKeySequence::Paste, [] { editFocusedText(EditCommand::Paste); }},
          {"EditClear", "Clear", {}, [] { editFocusedText(EditCommand::Delete); }}}},
        {"ViewMenu", "View",
         {{"ViewFocusMeter", "Focus Meter", QKeySequence(Qt::CTRL | Qt::Key_F), [] { showInTheOpen(FocusMeter::instance()); }},
          {"ViewPreciseTracking", "Precise Tracking", {}, choosePreciseTracking, preciseTracking}}},
        {"CheckforUpdateMenu", "Check for Update",
         {{"CheckforUpdateCheckNow", "Check Now", {}, [] { showInTheOpen(selfTest::instance()); }}}},
        {"HelpMenu", "Glintwell Help",
         {{"HelpShow", "Show Help", QKeySequence(QKeySequence::HelpContents), [] { showAtTopLeft(Help::instance()); }},
          {"HelpAbout", "About...", {}, [] { showAtTopLeft(AboutBox::instance()); }}}},
    };
    return table;
}

// The shared actions, made once, owned by the application.
std::map<QString, QAction *> &actions()
{
    static std::map<QString, QAction *> byName = [] {
        std::map<QString, QAction *> made;
        for (const MenuEntry &menu : menus()) {
            for (const ItemEntry &item : menu.items) {
                auto *action = new QAction(qApp);
                action->setObjectName(QLatin1String(item.name));
                // A separator with a text would be drawn as a titled section.
                if (QLatin1String(item.text) == QLatin1String("-"))
                    action->setSeparator(true);
                else
                    action->setText(QString::fromUtf8(item.text));
                action->setShortcut(item.shortcut);
                if (item.checked) {
                    action->setCheckable(true);
                    action->setChecked(item.checked());
                }
                if (item.command)
                    QObject::connect(action, &QAction::triggered, qApp, item.command);
                made[action->objectName()] = action;
            }
        }
        // F1 answers in every window of the program, the Help window (which
        // has a menu bar of its own) included.
        made.at(QStringLiteral("HelpShow"))->setShortcutContext(Qt::ApplicationShortcut);
        return made;
    }();
    return byName;
}
} // namespace

void MenuBar1::installOn(QMainWindow *window)
{
    auto *bar = new QMenuBar(window);
    bar->setObjectName(QStringLiteral("MenuBar1"));
    for (const MenuEntry &entry : menus()) {
        QMenu *menu = bar->addMenu(QString::fromUtf8(entry.text));
        menu->setObjectName(QLatin1String(entry.name));
        for (const ItemEntry &item : entry.items)
            menu->addAction(actions().at(QLatin1String(item.name)));
    }
    window->setMenuBar(bar);
}

QAction *MenuBar1::item(const QString &name)
{
    const auto found = actions().find(name);
    return found == actions().end() ? nullptr : found->second;
}
