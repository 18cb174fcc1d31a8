#include "MenuBar1.h"

#include "Quit.h"
#include "focus/FocusMeter.h"
#include "help/AboutBox.h"
#include "help/Help.h"
#include "help/PrintHelp.h"
#include "platform/StandardEdit.h"
#include "update/selfTest.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>

#include <functional>
#include <map>

namespace {
struct ItemSpec {
    const char *name;
    const char *text; // "-" for a separator
    const char *shortcut;
    std::function<void()> command;
};

struct MenuSpec {
    const char *name;
    const char *text;
    std::vector<ItemSpec> items;
};

// Show a single-instance window at top 50, left 10 and bring it forward.
void showAtTopLeft(QWidget *window)
{
    window->setGeometry(QRect(QPoint(10, 50), window->size()));
    window->show();
    window->raise();
    window->activateWindow();
}

void showInFront(QWidget *window)
{
    window->show();
    window->raise();
    window->activateWindow();
}

const std::vector<MenuSpec> &menus()
{
    static const std::vector<MenuSpec> spec = {
        {"FileMenu", "File",
         {{"FilePrintHelp", "Print Help", "Ctrl+P", [] { printHelp(); }},
          {"FileQuit", "&Quit", "Ctrl+Q", [] { quitGlintwell(); }}}},
        {"EditMenu", "&Edit",
         {{"EditUndo", "&Undo", "Ctrl+Z", [] { editFocusedText(EditCommand::Undo); }},
          {"UntitledMenu0", "-", "", {}},
          {"EditCut", "Cu&t", "Ctrl+X", [] { editFocusedText(EditCommand::Cut); }},
          {"EditCopy", "&Copy", "Ctrl+C", [] { editFocusedText(EditCommand::Copy); }},
          {"EditPaste", "&Paste", "Ctrl+V", [] { editFocusedText(EditCommand::Paste); }},
          {"EditClear", "Clear", "", [] { editFocusedText(EditCommand::Delete); }}}},
        {"ViewMenu", "View",
         {{"ViewFocusMeter", "Focus Meter", "Ctrl+F", [] { showInFront(FocusMeter::instance()); }}}},
        {"CheckforUpdateMenu", "Check for Update",
         {{"CheckforUpdateCheckNow", "Check Now", "", [] { showInFront(selfTest::instance()); }}}},
        {"HelpMenu", "Glintwell Help",
         {{"HelpShow", "Show Help", "", [] { showAtTopLeft(Help::instance()); }},
          {"HelpAbout", "About...", "", [] { showAtTopLeft(AboutBox::instance()); }}}},
    };
    return spec;
}

// The shared actions, made once, owned by the application.
std::map<QString, QAction *> &actions()
{
    static std::map<QString, QAction *> byName = [] {
        std::map<QString, QAction *> made;
        for (const MenuSpec &menu : menus()) {
            for (const ItemSpec &spec : menu.items) {
                auto *action = new QAction(QString::fromUtf8(spec.text), qApp);
                action->setObjectName(QLatin1String(spec.name));
                action->setSeparator(QLatin1String(spec.text) == QLatin1String("-"));
                action->setShortcut(QKeySequence(QLatin1String(spec.shortcut)));
                if (spec.command)
                    QObject::connect(action, &QAction::triggered, qApp, spec.command);
                made[action->objectName()] = action;
            }
        }
        return made;
    }();
    return byName;
}
} // namespace

void MenuBar1::installOn(QMainWindow *window)
{
    auto *bar = new QMenuBar(window);
    bar->setObjectName(QStringLiteral("MenuBar1"));
    for (const MenuSpec &spec : menus()) {
        QMenu *menu = bar->addMenu(QString::fromUtf8(spec.text));
        menu->setObjectName(QLatin1String(spec.name));
        for (const ItemSpec &itemSpec : spec.items)
            menu->addAction(actions().at(QLatin1String(itemSpec.name)));
    }
    window->setMenuBar(bar);
}

QAction *MenuBar1::item(const QString &name)
{
    const auto found = actions().find(name);
    return found == actions().end() ? nullptr : found->second;
}
