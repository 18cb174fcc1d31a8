/*
 * Unit tests for the control panel (Window2) and the Display Window it opens, run against a fake
 * platform whose screens, held keys and desktop abilities each case sets. They cover three areas:
 * where the windows are placed from the stored preferences, when the preferences file is written,
 * and how the magnification and the Auto Track mode respond to arrows, buttons and key chords.
 * init gives every case a fresh temporary config directory, clean shared state, a new fake
 * platform and the default settings. openPanel then deletes any saved file, so a later fileExists
 * shows only a write made by the case itself. tickPanel runs the panel's timer action by hand, and
 * the fake's keys are read on those ticks.
 */
#include "display/ViewGeometry.h"
#include "display/Window1.h"
#include "panel/AutoTrackChords.h"
#include "panel/UpDownArrows.h"
#include "panel/Window2.h"
#include "prefs/Preferences.h"
#include "state/SharedState.h"
#include "support/FakePlatform.h"
#include "support/Tools.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

// Registered so that KeyState can be a data column in autoTrackChords_data.
Q_DECLARE_METATYPE(KeyState)

class TestControlPanel : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void openPlacesWindowsFromTheStore();
    void openReplacesUnreachablePlaces_data();
    void openReplacesUnreachablePlaces();
    void openFitsTheDisplayWindowToTheScreens();
    void everyMenuInSightAndControlsInPlace();
    void showHideSavesOnlyWhenHiding();
    void closingSavesEvenWhenHidden();
    void arrows_data();
    void arrows();
    void showHideChords();
    void arrowKeys_data();
    void arrowKeys();
    void autoTrackChords_data();
    void autoTrackChords();
    void withoutPolledKeys_data();
    void withoutPolledKeys();
    void keepOnTopOnRequest_data();
    void keepOnTopOnRequest();

private:
    Window2 *openPanel();
    bool fileExists() const { return QFile::exists(filePath()); }
    // The tests expect the store's file under this case's temporary config directory, so its
    // presence shows that the panel saved.
    QString filePath() const { return QDir(config_->path()).filePath("glintwell.txt"); }
    void tickPanel(int times = 1);

    // Replaced in every init; the old QTemporaryDir is destroyed then and removes its directory.
    std::unique_ptr<QTemporaryDir> config_;
    // Set again in every init; the cases steer screens, keys, abilities and answers through it.
    FakePlatform *fake_ = nullptr;
};

void TestControlPanel::init()
{
    config_ = std::make_unique<QTemporaryDir>();
    // Points the config home at the temporary directory, so no case reads or writes another case's
    // file.
    qputenv("XDG_CONFIG_HOME", config_->path().toLocal8Bit());
    resetSharedState();
    // The fake platform is installed and the defaults applied after the reset, so each case starts
    // from the defaults and not from values the previous case left behind.
    fake_ = &installFakePlatform();
    applyDefaultSettings();
}

void TestControlPanel::cleanup()
{
    // Clears the windows and values this case created before the next case runs init.
    resetSharedState();
}

Window2 *TestControlPanel::openPanel()
{
    Window2 *panel = Window2::instance();
    // The file is removed after the instance exists, so any write made while opening is not
    // counted as one made by the case.
    QFile::remove(filePath()); // start every case with nothing saved
    return panel;
}

void TestControlPanel::tickPanel(int times)
{
    // Calls the timer's action directly, so each tick is taken at once without waiting for the
    // real timer.
    for (int i = 0; i < times; ++i)
        Window2::instance()->Timer1_Action();
}

void TestControlPanel::openPlacesWindowsFromTheStore()
{
    prefModule::wTop = 0; // a stored top of 0 becomes 50
    prefModule::wLeft = 300;
    prefModule::wWidth = 700;
    prefModule::wHeight = 500;
    prefModule::Window2Top = 400;
    prefModule::Window2Left = 20;
    prefModule::Mag = 17;

    Window2 *panel = openPanel();
    QVERIFY(Module1::w);
    QCOMPARE(Module1::w->geometry(), QRect(300, 50, 700, 500));
    QVERIFY(Module1::w->isVisible());
    QCOMPARE(QPoint(panel->Left(), panel->Top()), QPoint(20, 400));
    QCOMPARE(panel->MyMag->text(), "17");
    QCOMPARE(Module1::N, 17);
    QCOMPARE(panel->PushButton1->text(), "Hide");
    QVERIFY(panel->ATAlert->isHidden());
    QVERIFY(prefModule::wIsOpen);
    // The placement itself did not overwrite the store.
    QCOMPARE(prefModule::wTop, 50);
    QCOMPARE(prefModule::wLeft, 300);
    QCOMPARE(prefModule::wWidth, 700);
    QCOMPARE(prefModule::wHeight, 500);

    // From now on the Display Window records its moves and resizes.
    Module1::w->setGeometry(QRect(310, 60, 800, 600));
    // Polled until it matches, because the move reaches the store through events that the event
    // loop must deliver first.
    QTRY_COMPARE(prefModule::wTop, 60);
    QTRY_COMPARE(prefModule::wLeft, 310);
    QTRY_COMPARE(prefModule::wWidth, 800);
    QTRY_COMPARE(prefModule::wHeight, 600);
    // Recording moves and resizes updates only the values in memory; it never writes the file.
    QVERIFY(!fileExists());
}

void TestControlPanel::openReplacesUnreachablePlaces_data()
{
    QTest::addColumn<QList<QRect>>("screens");
    QTest::addColumn<QPoint>("storedDisplay"); // left, top
    QTest::addColumn<QPoint>("storedPanel");
    QTest::addColumn<QPoint>("display");
    QTest::addColumn<QPoint>("panel");

    const QList<QRect> one{QRect(0, 0, 1920, 1080)};
    // The second screen lies above and to the left of the first, so negative coordinates are on a
    // screen.
    const QList<QRect> two{QRect(0, 0, 1920, 1080), QRect(-1280, -1024, 1280, 1024)};
    QTest::newRow("on the screen: kept") << one << QPoint(900, 700) << QPoint(1500, 900)
                                         << QPoint(900, 700) << QPoint(1500, 900);
    // Both stored places fall outside every screen, so the display goes to (180, 50) and the panel
    // to (10, 55).
    QTest::newRow("beyond the screen: default places")
        << one << QPoint(2500, 50) << QPoint(-300, -900) << QPoint(180, 50) << QPoint(10, 55);
    QTest::newRow("on a screen above and left: kept")
        << two << QPoint(-900, -400) << QPoint(-400, -900) << QPoint(-900, -400)
        << QPoint(-400, -900);
    // A monitor that was larger: the corner is on the screen, the window
    // mostly not. It moves just enough to lie wholly on the screen.
    QTest::newRow("corner on the screen, window off it: moved on")
        << one << QPoint(1800, 1000) << QPoint(10, 55) << QPoint(1920 - 510, 1080 - 334)
        << QPoint(10, 55);
}

void TestControlPanel::openFitsTheDisplayWindowToTheScreens()
{
    prefModule::wWidth = 32000;
    prefModule::wHeight = 32000;
    openPanel();
    // The oversized stored size is cut to the fake's single 1920×1080 screen, and the store takes
    // the cut size as well.
    QCOMPARE(Module1::w->size(), QSize(1920, 1080));
    QCOMPARE(QSize(prefModule::wWidth, prefModule::wHeight), QSize(1920, 1080));
}

void TestControlPanel::everyMenuInSightAndControlsInPlace()
{
    Window2 *panel = openPanel();
    QVERIFY(allMenusInSight(*panel));
    QCOMPARE(panel->PushButton1->geometry(), QRect(13, 9, 60, 20));
    QCOMPARE(panel->StaticText6->geometry(), QRect(13, 41, 96, 20));
    // The field holds the largest magnification a file may give.
    panel->setMagnification(kLargestMagnification);
    const QLineEdit &field = *panel->MyMag;
    // The widest text must fit inside the content width less both margins, or its digits would be
    // clipped.
    QVERIFY(field.fontMetrics().horizontalAdvance(field.text()) <=
            field.contentsRect().width() - field.textMargins().left() - field.textMargins().right());
    QVERIFY(!panel->UpDownArrows1->geometry().intersects(field.geometry()));
}

void TestControlPanel::openReplacesUnreachablePlaces()
{
    QFETCH(QList<QRect>, screens);
    QFETCH(QPoint, storedDisplay);
    QFETCH(QPoint, storedPanel);
    // Set before openPanel, because placement happens when the panel opens.
    fake_->screens = screens;
    prefModule::wLeft = storedDisplay.x();
    prefModule::wTop = storedDisplay.y();
    prefModule::Window2Left = storedPanel.x();
    prefModule::Window2Top = storedPanel.y();

    Window2 *panel = openPanel();
    QTEST(QPoint(prefModule::wLeft, prefModule::wTop), "display");
    QTEST(QPoint(panel->Left(), panel->Top()), "panel");
}

void TestControlPanel::showHideSavesOnlyWhenHiding()
{
    Window2 *panel = openPanel();
    // Hiding writes the file. Showing again does not: the file is removed at 189, so 193 would
    // catch any write made by showing.
    panel->PushButton1->click();
    QCOMPARE(panel->PushButton1->text(), "Show");
    QVERIFY(!Module1::w->isVisible());
    QVERIFY(fileExists());

    QFile::remove(filePath());
    panel->PushButton1->click();
    QCOMPARE(panel->PushButton1->text(), "Hide");
    QVERIFY(Module1::w->isVisible());
    QVERIFY(!fileExists());
}

void TestControlPanel::closingSavesEvenWhenHidden()
{
    Window2 *panel = openPanel();
    // Hidden first, with the file removed and Mag set straight in the store, so the written "#Mag
    // 22" can only come from the save made on closing.
    panel->PushButton1->click();
    QFile::remove(filePath());
    prefModule::Mag = 22;
    panel->close();
    QFile file(filePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().endsWith("#Mag 22\n"));
}

void TestControlPanel::arrows_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("afterUp");
    QTest::addColumn<int>("afterDown");
    // The arrows step within 10 to 30 and stop at its ends. A value from the file outside that
    // range is kept, and only a step toward the range moves it: from 5, up gives 6 and down stays
    // 5; from 35, down gives 34.
    QTest::newRow("inside the range") << 20 << 21 << 19;
    QTest::newRow("at the top") << 30 << 30 << 29;
    QTest::newRow("at the bottom") << 10 << 11 << 10;
    QTest::newRow("below the range, from the file") << 5 << 6 << 5;
    QTest::newRow("above the range, from the file") << 35 << 35 << 34;
}

void TestControlPanel::arrows()
{
    QFETCH(int, start);
    prefModule::Mag = start;
    Window2 *panel = openPanel();
    // The two buttons are found by their object names "up" and "down".
    auto *up = panel->UpDownArrows1->findChild<QAbstractButton *>("up");
    auto *down = panel->UpDownArrows1->findChild<QAbstractButton *>("down");

    up->click();
    QTEST(prefModule::Mag, "afterUp");
    QCOMPARE(Module1::N, prefModule::Mag);
    QCOMPARE(panel->MyMag->text(), QString::number(prefModule::Mag));

    // Resets to the starting value, so the down step is measured from the same start as the up
    // step.
    panel->setMagnification(start);
    down->click();
    QTEST(prefModule::Mag, "afterDown");
    QCOMPARE(Module1::N, prefModule::Mag);
    QCOMPARE(panel->MyMag->text(), QString::number(prefModule::Mag));
    // Steps made with the arrows do not save.
    QVERIFY(!fileExists());
}

void TestControlPanel::showHideChords()
{
    Window2 *panel = openPanel();

    // Control+Shift asks to show; the panel is already shown, so nothing changes and nothing is
    // saved.
    fake_->keys = {.control = true, .shift = true}; // show, while shown
    tickPanel(3);
    QCOMPARE(panel->PushButton1->text(), "Hide");
    QVERIFY(!fileExists());

    // Option+Shift hides, and the chord stays held on every later tick until the keys are changed.
    fake_->keys = {.option = true, .shift = true}; // hide, held for many ticks
    tickPanel();
    QCOMPARE(panel->PushButton1->text(), "Show");
    QVERIFY(!Module1::w->isVisible());
    QVERIFY(fileExists());
    QFile::remove(filePath());
    // Ten more ticks with the chord still held write nothing more, since the window is already
    // hidden.
    tickPanel(10);
    QVERIFY(!fileExists()); // written once per hide

    fake_->keys = {.control = true, .shift = true};
    tickPanel(3);
    QCOMPARE(panel->PushButton1->text(), "Hide");
    QVERIFY(Module1::w->isVisible());
    QVERIFY(!fileExists());
}

void TestControlPanel::arrowKeys_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<bool>("upKey");
    QTest::addColumn<int>("ticks");
    QTest::addColumn<int>("result");
    // The arrow keys have a lower bound of 3, where the buttons stop at 10. From 10 it takes 7
    // ticks to reach 3, so the extra 5 ticks do nothing; the value moves by one step per tick.
    QTest::newRow("down from 10 stops at 3") << 10 << false << 12 << 3;
    QTest::newRow("down one step per tick") << 10 << false << 2 << 8;
    QTest::newRow("up from 28 stops at 30") << 28 << true << 5 << 30;
    QTest::newRow("down from 2 does nothing") << 2 << false << 3 << 2;
    QTest::newRow("up from 2 steps by one") << 2 << true << 1 << 3;
}

void TestControlPanel::arrowKeys()
{
    QFETCH(int, start);
    QFETCH(bool, upKey);
    QFETCH(int, ticks);
    prefModule::Mag = start;
    Window2 *panel = openPanel();
    // Exactly one arrow key is held, chosen by upKey.
    fake_->keys = {.upArrow = upKey, .downArrow = !upKey};
    tickPanel(ticks);
    QTEST(prefModule::Mag, "result");
    QCOMPARE(Module1::N, prefModule::Mag);
    QCOMPARE(panel->MyMag->text(), QString::number(prefModule::Mag));
}

void TestControlPanel::autoTrackChords_data()
{
    QTest::addColumn<QString>("modeBefore");
    QTest::addColumn<KeyState>("keys");
    QTest::addColumn<QString>("mode");
    // With both counters starting at 1, a cleared counter reads 0.
    QTest::addColumn<int>("index"); // both counters, starting from 1

    QTest::newRow("Super+Alt: Auto Track, counters cleared")
        << "False" << KeyState{.command = true, .option = true} << "True" << 0;
    QTest::newRow("Super+Control: Normal, counters kept")
        << "True" << KeyState{.command = true, .control = true} << "False" << 1;
    QTest::newRow("Super+Alt+Control: ends Normal, counters cleared")
        << "False" << KeyState{.command = true, .option = true, .control = true} << "False" << 0;
    QTest::newRow("Alt+Control without Super: nothing")
        << "True" << KeyState{.option = true, .control = true} << "True" << 1;
}

void TestControlPanel::autoTrackChords()
{
    QFETCH(QString, modeBefore);
    QFETCH(KeyState, keys);
    QFETCH(QString, mode);
    Window2 *panel = openPanel();
    Module1::AutoTrackMode = modeBefore;
    // The alert is made to match the mode before the poll, so the check at 323 shows whether the
    // poll updated it.
    panel->ATAlert->setVisible(modeBefore == "True");
    Module1::XIndex = 1;
    Module1::YIndex = 1;
    fake_->keys = keys;
    // Polled directly, without a timer tick.
    pollAutoTrackChords();
    QCOMPARE(Module1::AutoTrackMode, mode);
    QCOMPARE(panel->ATAlert->isHidden(), mode != "True");
    QTEST(Module1::XIndex, "index");
    QTEST(Module1::YIndex, "index");
}

// Where the desktop lets no program read the keys (Wayland): the chords give
// way to the Auto Track button and the notes on the keys in force, and
// pointer control is asked for at the first Auto Track.
void TestControlPanel::withoutPolledKeys_data()
{
    QTest::addColumn<bool>("pointerWarp");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("beeps");
    QTest::newRow("pointer control granted: Auto Track") << true << "True" << 0;
    QTest::newRow("pointer control refused: a beep, still Normal") << false << "False" << 1;
}

void TestControlPanel::withoutPolledKeys()
{
    QFETCH(bool, pointerWarp);
    // The fake cannot poll keys, so the panel shows the Auto Track button and a note made of
    // keysLine and onTopLine joined by a newline.
    fake_->can.keysPolled = false;
    fake_->can.pointerWarp = pointerWarp;
    fake_->keysLine = "Keys: bind glintwell --action NAME.";
    fake_->onTopLine = "On top: the title bar's menu.";
    Window2 *panel = openPanel();
    Module1::AutoTrackMode = "False";
    QVERIFY(panel->AutoTrackButton && panel->KeysNote);
    QVERIFY(!panel->KeepOnTopButton); // the desktop offers no way
    QCOMPARE(panel->KeysNote->text(), fake_->keysLine + '\n' + fake_->onTopLine);
    // The note must end inside its parent's height.
    QVERIFY(panel->KeysNote->geometry().bottom() < panel->KeysNote->parentWidget()->height());

    // Held keys do nothing: they are not this program's to read.
    fake_->keys = KeyState{.command = true, .option = true, .control = true, .shift = true};
    pollAutoTrackChords();
    tickPanel();
    QCOMPARE(Module1::AutoTrackMode, QString("False"));
    // Pointer control has not been asked for before the first Auto Track.
    QCOMPARE(fake_->pointerControlAsks, 0);

    // The first click asks once for pointer control. When it is refused, the fake beeps and the
    // mode stays "False".
    panel->AutoTrackButton->click();
    QCOMPARE(fake_->pointerControlAsks, 1);
    QTEST(Module1::AutoTrackMode, "mode");
    QTEST(fake_->beeps, "beeps");
    tickPanel();
    // After a tick the button's checked state shows the mode the click produced.
    QCOMPARE(panel->AutoTrackButton->isChecked(), pointerWarp);
}

// Where the desktop can be asked to keep the Display Window on top (KWin),
// one button asks it; a refusal is shown to the user.
void TestControlPanel::keepOnTopOnRequest_data()
{
    QTest::addColumn<QString>("answer");
    // An empty answer stands for agreement, so no message is expected.
    QTest::newRow("agreed") << QString();
    QTest::newRow("refused") << QString("KWin refused the script.");
}

void TestControlPanel::keepOnTopOnRequest()
{
    QFETCH(QString, answer);
    fake_->can.keysPolled = false;
    fake_->can.keepOnTopOnRequest = true;
    fake_->keepOnTopAnswer = answer;
    Window2 *panel = openPanel();
    QVERIFY(panel->KeepOnTopButton);
    QVERIFY(!panel->KeepOnTopButton->geometry().intersects(panel->AutoTrackButton->geometry()));
    // The button must not overlap the Auto Track button and must end inside its parent's width.
    QVERIFY(panel->KeepOnTopButton->geometry().right() < panel->KeysNote->parentWidget()->width());
    QCOMPARE(fake_->keepOnTopRequests, 0); // only on request
    // Changed before the click, so the note must show the new line, which proves the click
    // refreshed it.
    fake_->onTopLine = "On top: kept.";
    panel->KeepOnTopButton->click();
    QCOMPARE(fake_->keepOnTopRequests, 1);
    // A refusal passes on exactly the fake's answer as the only message.
    QCOMPARE(fake_->messages, answer.isEmpty() ? QStringList() : QStringList{answer});
    QVERIFY(panel->KeysNote->text().endsWith(fake_->onTopLine));
}

// QTEST_MAIN supplies main() and the application object; the moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestControlPanel)
#include "test_control_panel.moc"
