/*
 * Tests the application's menus against a fake platform: the exact layout and shortcuts, Show
 * Help, About and Check Now each reusing one window, where windows open, F1 in each window,
 * printing Help, Edit items on the read-only magnification field, saving on Quit from either menu
 * bar, and the precise-tracking setting. init gives each test its own config folder, fresh shared
 * state, default settings and a shown Control Panel; cleanup deletes any Help, About or self-test
 * window left open and resets the state again.
 */
#include "display/Window1.h"
#include "display/PreciseTrack.h"
#include "help/AboutBox.h"
#include "help/Help.h"
#include "panel/Window2.h"
#include "prefs/Preferences.h"
#include "state/Settings.h"
#include "shell/MenuBar1.h"
#include "state/SharedState.h"
#include "support/FakePlatform.h"
#include "update/selfTest.h"
#include "update/updateWindow.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>

class TestMenus : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void menuBarItems();
    void showCommandsBringTheOneWindowBack_data();
    void showCommandsBringTheOneWindowBack();
    void checkNowShowsVersionWindowWithoutFetching();
    void windowsOpenClearOfTheDisplayWindow_data();
    void windowsOpenClearOfTheDisplayWindow();
    void f1OpensHelpFromEveryWindow();
    void printHelpPrintsAndClosesHelp();
    void editItemsLeaveTheReadOnlyMagnificationAlone();
    void quitFromEitherMenuBarSaves_data();
    void quitFromEitherMenuBarSaves();
    void preciseTrackingIsKeptInTheSettingsFile();

private:
    // The four-line preferences file, in this test's config folder.
    QString filePath() const { return QDir(config_->path()).filePath("glintwell.txt"); }
    // Replaced in each init, so every test starts with an empty folder and the previous one is
    // removed.
    std::unique_ptr<QTemporaryDir> config_;
    // The platform from installFakePlatform; tests read its screens and set printToPdf on it.
    FakePlatform *fake_ = nullptr;
};

void TestMenus::init()
{
    config_ = std::make_unique<QTemporaryDir>();
    // Set before any settings are read, so glintwell.txt and glintwell.ini land in the temporary
    // folder.
    qputenv("XDG_CONFIG_HOME", config_->path().toLocal8Bit());
    resetSharedState();
    fake_ = &installFakePlatform();
    applyDefaultSettings();
    Window2::instance()->show();
}

void TestMenus::cleanup()
{
    // Deletes only windows that exist; delete on a null pointer does nothing.
    for (QWidget *window : {static_cast<QWidget *>(Help::existing()),
                            static_cast<QWidget *>(AboutBox::existing()),
                            static_cast<QWidget *>(selfTest::existing())})
        delete window;
    resetSharedState();
}

void TestMenus::menuBarItems()
{
    const auto *bar = Window2::instance()->findChild<QMenuBar *>("MenuBar1");
    QVERIFY(bar);
    QStringList layout;
    for (QAction *menuAction : bar->actions()) {
        QMenu *menu = menuAction->menu();
        QStringList items;
        for (QAction *item : menu->actions())
            items << item->objectName() + "=" + item->text() +
                         (item->shortcut().isEmpty() ? "" : " " + item->shortcut().toString());
        layout << menu->objectName() + " " + menu->title() + ": " + items.join(", ");
    }
    // The whole layout in order, so any added, moved or renamed item fails.
    QCOMPARE(layout, QStringList({
        "FileMenu File: FilePrintHelp=Print Help Ctrl+P, FileQuit=&Quit Ctrl+Q",
        "EditMenu &Edit: EditUndo=&Undo Ctrl+Z, UntitledMenu0=, EditCut=Cu&t Ctrl+X, "
        "EditCopy=&Copy Ctrl+C, EditPaste=&Paste Ctrl+V, EditClear=Clear",
        "ViewMenu View: ViewFocusMeter=Focus Meter Ctrl+F, ViewPreciseTracking=Precise Tracking",
        "CheckforUpdateMenu Check for Update: CheckforUpdateCheckNow=Check Now",
        "HelpMenu Glintwell Help: HelpShow=Show Help F1, HelpAbout=About...",
    }));
    QVERIFY(MenuBar1::item("UntitledMenu0")->isSeparator());
}

void TestMenus::showCommandsBringTheOneWindowBack_data()
{
    QTest::addColumn<QString>("item");
    QTest::newRow("Show Help") << "HelpShow";
    QTest::newRow("About...") << "HelpAbout";
}

void TestMenus::showCommandsBringTheOneWindowBack()
{
    QFETCH(QString, item);
    const auto shown = [&]() -> QWidget * {
        return item == "HelpShow" ? static_cast<QWidget *>(Help::existing()) : AboutBox::existing();
    };
    // With the Display Window out of the way, the fixed place holds.
    Module1::w->hide();
    MenuBar1::item(item)->trigger();
    QWidget *first = shown();
    QVERIFY(first && first->isVisible());
    QCOMPARE(first->frameGeometry().topLeft(), QPoint(10, 50));

    // Triggering again after a move gives back the same window, returned to (10, 50).
    first->move(400, 300);
    MenuBar1::item(item)->trigger();
    QCOMPARE(shown(), first);
    QCOMPARE(first->frameGeometry().topLeft(), QPoint(10, 50));
}

void TestMenus::windowsOpenClearOfTheDisplayWindow_data()
{
    QTest::addColumn<QString>("item");
    QTest::newRow("Show Help") << "HelpShow";
    QTest::newRow("About...") << "HelpAbout";
    QTest::newRow("Check Now") << "CheckforUpdateCheckNow";
    QTest::newRow("Focus Meter") << "ViewFocusMeter";
}

// The always-on-top Display Window sits where the windows would open: each
// opens wholly on the Control Panel's screen and clear of it.
void TestMenus::windowsOpenClearOfTheDisplayWindow()
{
    QFETCH(QString, item);
    // The Display Window covers 900 × 700 from the origin, over where the windows would open.
    Module1::w->setGeometry(QRect(0, 0, 900, 700));
    QVERIFY(Module1::w->isVisible());
    const QWidget *before = QApplication::activeWindow();
    MenuBar1::item(item)->trigger();
    QWidget *opened = nullptr;
    // The opened window is the last visible top-level window that is neither the panel, the window
    // active before, nor the menu bar.
    for (QWidget *window : QApplication::topLevelWidgets())
        if (window->isVisible() && window != Window2::existing() && window != before &&
            window->objectName() != "MenuBar1")
            opened = window;
    QVERIFY(opened);
    const QRect screen = fake_->screens.first();
    QVERIFY2(screen.contains(opened->frameGeometry()), qPrintable(item));
    QVERIFY2(!opened->frameGeometry().intersects(Module1::w->frameGeometry()), qPrintable(item));
    // Deleted so the next row starts without it.
    delete opened;
}

void TestMenus::f1OpensHelpFromEveryWindow()
{
    const auto pressF1In = [](QWidget *window) {
        QApplication::setActiveWindow(window);
        QTest::keyClick(window, Qt::Key_F1);
        return Help::existing() && Help::existing()->isVisible();
    };
    QVERIFY(pressF1In(Window2::instance()));
    // Deleted so that F1 in the About box must open Help afresh.
    delete Help::existing();
    QVERIFY(pressF1In(AboutBox::instance()));
    // In the Help window itself, which has a menu bar of its own.
    Help *help = Help::existing();
    // F1 in Help keeps the same window rather than making a second one.
    QVERIFY(pressF1In(help));
    QCOMPARE(Help::existing(), help);
}

void TestMenus::checkNowShowsVersionWindowWithoutFetching()
{
    MenuBar1::item("CheckforUpdateCheckNow")->trigger();
    selfTest *window = selfTest::existing();
    QVERIFY(window && window->isVisible());
    // Unlike Help and About, a moved self-test window keeps its place on a second Check Now.
    window->move(500, 400);
    const QPoint placed = window->pos();
    MenuBar1::item("CheckforUpdateCheckNow")->trigger();
    QCOMPARE(selfTest::existing(), window);
    QCOMPARE(window->pos(), placed);
    // No update window means nothing was fetched.
    QVERIFY(!updateWindow::existing());
}

void TestMenus::printHelpPrintsAndClosesHelp()
{
    // The fake platform prints to this PDF instead of a printer.
    fake_->printToPdf = QDir(config_->path()).filePath("help.pdf");
    MenuBar1::item("FilePrintHelp")->trigger();
    QVERIFY(QFileInfo(fake_->printToPdf).size() > 0);
    // Help closes some time after printing, so the check is retried.
    QTRY_VERIFY(!Help::existing());
}

void TestMenus::editItemsLeaveTheReadOnlyMagnificationAlone()
{
    Window2 *panel = Window2::instance();
    panel->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(panel));
    panel->MyMag->setFocus();
    QTRY_VERIFY(panel->MyMag->hasFocus());
    QApplication::clipboard()->setText("99");

    // Each editing item on the selected text must leave the default "10" in place.
    for (const QString item : {"EditCut", "EditPaste", "EditClear", "EditUndo"}) {
        panel->MyMag->selectAll();
        MenuBar1::item(item)->trigger();
        QCOMPARE(panel->MyMag->text(), "10");
    }
    MenuBar1::item("EditCopy")->trigger();
    QCOMPARE(QApplication::clipboard()->text(), "10");
    QCOMPARE(prefModule::Mag, 10);
}

void TestMenus::quitFromEitherMenuBarSaves_data()
{
    QTest::addColumn<bool>("fromHelpWindow");
    QTest::newRow("the application's menu bar") << false;
    QTest::newRow("the Help window's menu bar") << true;
}

void TestMenus::quitFromEitherMenuBarSaves()
{
    QFETCH(bool, fromHelpWindow);
    // Set in memory only; Quit must write it out.
    prefModule::Mag = 24;
    QAction *quit = fromHelpWindow ? Help::instance()->menuItem("FileQuit") : MenuBar1::item("FileQuit");
    quit->trigger();
    QTRY_VERIFY(!Window2::existing());
    QFile file(filePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The saved file must end with the new magnification line.
    QVERIFY(file.readAll().endsWith("#Mag 24\n"));
}

// A check item, off at first; the choice goes to glintwell.ini at once and
// never into the four-line preferences file.
void TestMenus::preciseTrackingIsKeptInTheSettingsFile()
{
    QAction *item = MenuBar1::item("ViewPreciseTracking");
    QVERIFY(item && item->isCheckable());
    QVERIFY(!readPreciseTracking());
    // Saved before toggling, so the bytes can be compared afterwards.
    prefModule::savePlist();
    const QByteArray preferences = [&] {
        QFile file(filePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    QVERIFY(!preferences.isEmpty());

    // Unchecked first, so the trigger turns it on.
    item->setChecked(false);
    item->trigger();
    QVERIFY(item->isChecked());
    QVERIFY(preciseTracking());
    QVERIFY(readPreciseTracking());
    QCOMPARE(settingsFilePath(), QDir(config_->path()).filePath("glintwell.ini"));
    item->trigger();
    QVERIFY(!preciseTracking());
    QVERIFY(!readPreciseTracking());
    prefModule::savePlist();
    QFile file(filePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Toggling the item must leave the preferences file unchanged byte for byte.
    QCOMPARE(file.readAll(), preferences);
}

// QTEST_MAIN creates the QApplication the windows and the clipboard need.
QTEST_MAIN(TestMenus)
#include "test_menus.moc"
