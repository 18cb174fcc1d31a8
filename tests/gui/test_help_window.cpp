/*
 * Drives the Help window through a FakePlatform and checks its fixed frame, its two menus, the
 * text area's settings, and that the guide shows with exactly its highlights styled. Each test
 * gets its window from Help::instance(), and cleanup closes and waits for it to be destroyed, so
 * every test starts with a freshly built window. The later tests exercise behaviour: one window at
 * a time, reopening restores the shipped text, the Edit items act on the focused text, Tab moves
 * the focus, Ctrl+P prints and closes, and Quit ends the event loop. The quit test runs
 * QApplication::exec itself, which is why it is declared last.
 */
#include "help/Help.h"
#include "help/HelpText.h"
#include "panel/Window2.h"
#include "prefs/Preferences.h"
#include "support/FakePlatform.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>

namespace {
// The widget's text with its paragraph breaks written as the guide's line
// breaks, character for character.
QString shownText(const QTextEdit *area)
{
    // QTextDocument::toPlainText joins blocks with '\n'; turning each back into '\r' lets the
    // result compare equal to helpText() directly.
    return area->document()->toPlainText().replace(u'\n', u'\r');
}

// Ranges are half open: a range at start 10 with length 6 covers positions 10 to 15, so 16 is not
// highlighted; an empty list highlights nothing.
bool highlighted(const QList<TextRange> &ranges, int position)
{
    return std::any_of(ranges.begin(), ranges.end(), [&](const TextRange &range) {
        return position >= range.start && position < range.start + range.length;
    });
}

// close() on a window with WA_DeleteOnClose only schedules its deletion, so this keeps processing
// events until Help::existing() reports no window.
void closeHelp()
{
    if (Help *help = Help::existing())
        help->close();
    QTRY_VERIFY(!Help::existing());
}

// Fails unless every character is plain black, except exactly the
// guide's highlights, which are bold and pure blue.
void verifyShippedStyles(const QTextEdit *area)
{
    // The ranges are taken from helpText() itself, so positions here match document positions only
    // while each '\r' takes exactly one position, as a block break does.
    const QList<TextRange> ranges = helpHighlights(helpText());
    const QFont plainFont = area->document()->defaultFont();
    int boldCharacters = 0;
    // Every block, every fragment in it, then every absolute position in the fragment, so a
    // mismatch is reported at the first wrong character.
    for (QTextBlock block = area->document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            const bool bold = format.fontWeight() == QFont::Bold;
            for (int p = fragment.position(); p < fragment.position() + fragment.length(); ++p) {
                // The position as text, to name the failing character in each message.
                const QByteArray where = QByteArray::number(p);
                // Bold must match highlighted in both directions: a bold character outside the
                // ranges fails just as a plain one inside them does.
                QCOMPARE_EQ(bold, highlighted(ranges, p));
                if (bold) {
                    ++boldCharacters;
                    QCOMPARE(format.foreground().color(), QColor(0, 0, 255));
                } else {
                    // Plain text may carry no foreground of its own, falling back to the palette's
                    // black text, or an explicit black.
                    QVERIFY2(!format.hasProperty(QTextFormat::ForegroundBrush) ||
                                 format.foreground().color() == Qt::black,
                             where);
                }
                QVERIFY2(!format.fontItalic() && !format.fontUnderline(), where);
                QVERIFY2(format.font().family() == plainFont.family(), where);
                QVERIFY2(format.font().pointSizeF() == plainFont.pointSizeF(), where);
            }
        }
    }
    // Pins the total at 210 bold characters, so a helpHighlights that lost or shrank ranges, which
    // the per-character check would follow along with, still fails.
    QCOMPARE(boldCharacters, 33 + 22 + 6 + 8 + 12 + 8 + 12 + 16 + 31 + 25 + 18 + 7 + 12);
}
} // namespace

// Each slot builds or reuses the single Help window; the slots run in the order declared here.
class TestHelpWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    // Runs after every test function, so no window carries its edits or position into the next
    // test.
    void cleanup();
    void window();
    void menuBar2_data();
    void menuBar2();
    void textArea();
    void showsTheGuideStyled();
    void opensAtTheTop();
    void oneWindowAtATime();
    void reopeningDiscardsEdits();
    void editMenu();
    void tabMovesTheFocus();
    void printShortcutPrintsAndCloses();
    void quitClosesTheControlPanel(); // last: it starts the whole program

private:
    // Set once in initTestCase; printShortcutPrintsAndCloses clears its PDF path so the print is
    // cancelled.
    FakePlatform *fake = nullptr;
};

void TestHelpWindow::initTestCase()
{
    fake = &installFakePlatform();
}

void TestHelpWindow::cleanup()
{
    closeHelp();
}

void TestHelpWindow::window()
{
    Help *help = Help::instance();
    QVERIFY(QTest::qWaitForWindowExposed(help));
    QCOMPARE(help->windowTitle(), QStringLiteral("Glintwell Help"));
    // The central widget is 350 by 349; textArea's 20-point margins are measured inside it.
    QCOMPARE(help->centralWidget()->size(), QSize(350, 349));
    QCOMPARE(help->minimumSize(), help->maximumSize()); // not resizable
    const Qt::WindowFlags flags = help->windowFlags();
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    // Closing destroys the window, which oneWindowAtATime and reopeningDiscardsEdits rely on to
    // get the shipped text back.
    QVERIFY(help->testAttribute(Qt::WA_DeleteOnClose));
    QCOMPARE(help->menuBar()->objectName(), QStringLiteral("MenuBar2"));
}

// One row per menu: its title with the mnemonic ampersand, the actions' object names in order,
// their texts with "-" for a separator, and their shortcuts, empty where none is set.
void TestHelpWindow::menuBar2_data()
{
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QStringList>("shortcuts");

    QTest::newRow("File") << QStringLiteral("&File")
                          << QStringList{"FilePrintHelp", "FileQuit"}
                          << QStringList{"Print Help", "&Quit"}
                          << QStringList{"Ctrl+P", "Ctrl+Q"};
    QTest::newRow("Edit") << QStringLiteral("&Edit")
                          << QStringList{"EditUndo", "EditSeparator1", "EditCut", "EditCopy",
                                         "EditPaste", "EditClear", "EditSeparator2",
                                         "EditSelectAll"}
                          << QStringList{"&Undo", "-", "Cu&t", "&Copy", "&Paste", "&Delete", "-",
                                         "Select &All"}
                          << QStringList{"Ctrl+Z", "", "Ctrl+X", "Ctrl+C", "Ctrl+V", "", "",
                                         "Ctrl+A"};
}

void TestHelpWindow::menuBar2()
{
    QFETCH(QString, menu);
    QFETCH(QStringList, items);
    QFETCH(QStringList, texts);
    QFETCH(QStringList, shortcuts);

    Help *help = Help::instance();
    const QList<QAction *> menus = help->menuBar()->actions();
    // Menus are found by their exact title, ampersand included, so "&File" does not match "File".
    const auto found = std::find_if(menus.begin(), menus.end(),
                                    [&](QAction *action) { return action->text() == menu; });
    QVERIFY(found != menus.end());
    const QList<QAction *> actions = (*found)->menu()->actions();
    // Equal counts make an extra or missing item fail before the item-by-item checks.
    QCOMPARE(actions.size(), items.size());
    for (qsizetype i = 0; i < actions.size(); ++i) {
        QAction *action = actions[i];
        QCOMPARE(action->objectName(), items[i]);
        // menuItem looks an action up by object name and must return the very action in the menu,
        // which the other tests use to trigger items.
        QCOMPARE(help->menuItem(items[i]), action);
        QCOMPARE(action->isSeparator() ? QStringLiteral("-") : action->text(), texts[i]);
        QCOMPARE(action->shortcut().toString(), shortcuts[i]);
        QVERIFY(action->isEnabled());
    }
}

void TestHelpWindow::textArea()
{
    QTextEdit *area = Help::instance()->TextArea1;
    QCOMPARE(area->objectName(), QStringLiteral("TextArea1"));
    // At (20, 20) and 310 by 308 inside 350 by 349, the area leaves 20 points right and 21 below.
    QCOMPARE(area->geometry(), QRect(20, 20, 310, 308));
    QCOMPARE(area->lineWrapMode(), QTextEdit::WidgetWidth);
    QCOMPARE(area->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QVERIFY(area->verticalScrollBar()->isVisible());
    QVERIFY(!area->isReadOnly());
    // Tab must move the focus rather than insert a tab; tabMovesTheFocus checks it from the
    // keyboard.
    QVERIFY(area->tabChangesFocus());
    QVERIFY(area->frameShape() != QFrame::NoFrame);
    QCOMPARE(area->palette().color(QPalette::Base), QColor(Qt::white));
    QCOMPARE(area->palette().color(QPalette::Text), QColor(Qt::black));
    // The area uses the application's font unchanged; verifyShippedStyles then compares every
    // character against the document's default font.
    QCOMPARE(area->font(), QApplication::font());
    // The selection does not show while another control has the focus.
    QCOMPARE(area->palette().color(QPalette::Inactive, QPalette::Highlight),
             area->palette().color(QPalette::Base));
}

void TestHelpWindow::showsTheGuideStyled()
{
    QTextEdit *area = Help::instance()->TextArea1;
    const QString text = helpText();
    // One paragraph per line; every carriage return took one position.
    QCOMPARE(area->document()->blockCount(), text.count(u'\r') + 1);
    QCOMPARE(shownText(area), text);
    // QTextCursor::selectedText marks block breaks with U+2029, not '\r', so this also requires
    // that no highlight spans a line break.
    for (const TextRange &range : helpHighlights(text)) {
        QTextCursor piece(area->document());
        piece.setPosition(range.start);
        piece.setPosition(range.start + range.length, QTextCursor::KeepAnchor);
        QCOMPARE(piece.selectedText(), text.mid(range.start, range.length));
    }
    verifyShippedStyles(area);
}

void TestHelpWindow::opensAtTheTop()
{
    Help *help = Help::instance();
    QVERIFY(QTest::qWaitForWindowExposed(help));
    QTextEdit *area = help->TextArea1;
    // Opened with the cursor at the very start, nothing selected and scrolled to the top.
    QCOMPARE(area->textCursor().position(), 0);
    QVERIFY(!area->textCursor().hasSelection());
    QCOMPARE(area->verticalScrollBar()->value(), 0);
    QVERIFY(area->verticalScrollBar()->maximum() > 0); // the guide is longer than the area
    // The cursor itself lies in the visible part of the text.
    QVERIFY(area->viewport()->rect().contains(area->cursorRect()));
    // The shipped styling is no edit that Undo could take back.
    QVERIFY(!area->document()->isUndoAvailable());
}

void TestHelpWindow::oneWindowAtATime()
{
    // Relies on cleanup having destroyed the previous test's window.
    QVERIFY(!Help::existing());
    Help *first = Help::instance();
    QVERIFY(first->isVisible());
    QCOMPARE(Help::instance(), first);
    QCOMPARE(Help::existing(), first);
    // A second instance() call made no second top-level widget.
    QCOMPARE(QApplication::topLevelWidgets().count(first), 1);

    // A QPointer turns null when its object is deleted, telling destruction apart from hiding.
    QPointer<Help> closed(first);
    first->close();
    QTRY_VERIFY(closed.isNull()); // destroyed, not hidden
    QVERIFY(!Help::existing());
}

void TestHelpWindow::reopeningDiscardsEdits()
{
    QTextEdit *area = Help::instance()->TextArea1;
    area->selectAll();
    // Recolours every character and then inserts text, so both content and styling have changed
    // before the window is closed.
    area->setTextColor(Qt::red);
    area->moveCursor(QTextCursor::Start);
    area->insertPlainText(QStringLiteral("My notes. "));
    QVERIFY(shownText(area).startsWith(QStringLiteral("My notes. ")));

    closeHelp();
    // The new window is built afresh, so it must show the shipped text, styles and cursor
    // position, with none of the edits above.
    area = Help::instance()->TextArea1;
    QCOMPARE(shownText(area), helpText());
    verifyShippedStyles(area);
    QCOMPARE(area->textCursor().position(), 0);
}

void TestHelpWindow::editMenu()
{
    Help *help = Help::instance();
    QTextEdit *area = help->TextArea1;
    // The Edit items act on the text control that has the focus.
    help->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(help));
    area->setFocus();
    QTRY_VERIFY(area->hasFocus());
    const QString text = helpText();
    // The third highlight, which the cut below shows to be "Modes:".
    const TextRange modes = helpHighlights(text).at(2);

    QTextCursor selection = area->textCursor();
    selection.setPosition(modes.start);
    selection.setPosition(modes.start + modes.length, QTextCursor::KeepAnchor);
    area->setTextCursor(selection);
    help->menuItem(QStringLiteral("EditCut"))->trigger();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("Modes:"));
    // Cutting removes exactly the highlight's positions; pasting puts the same characters back.
    QCOMPARE(shownText(area), QString(text).remove(modes.start, modes.length));
    help->menuItem(QStringLiteral("EditPaste"))->trigger();
    QCOMPARE(shownText(area), text);

    help->menuItem(QStringLiteral("EditSelectAll"))->trigger();
    // The selection has one character per character of the text, each line break counting once.
    QCOMPARE(area->textCursor().selectedText().size(), text.size());
    help->menuItem(QStringLiteral("EditCopy"))->trigger();
    QCOMPARE(QApplication::clipboard()->text().replace(u'\n', u'\r'), text);
    help->menuItem(QStringLiteral("EditClear"))->trigger();
    // Clear with everything selected empties the document; Undo then restores the whole text from
    // the document's undo stack.
    QVERIFY(area->document()->isEmpty());
    help->menuItem(QStringLiteral("EditUndo"))->trigger();
    QCOMPARE(shownText(area), text);
}

void TestHelpWindow::tabMovesTheFocus()
{
    Help *help = Help::instance();
    help->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(help));
    help->TextArea1->setFocus();
    QTRY_VERIFY(help->TextArea1->hasFocus());
    QTest::keyClick(help->TextArea1, Qt::Key_Tab);
    // With tabChangesFocus set the key moves the focus, so no tab character enters the text.
    QVERIFY(!shownText(help->TextArea1).contains(u'\t'));
}

void TestHelpWindow::quitClosesTheControlPanel()
{
    // Quit ends the program the way closing the Control Panel does: the
    // settings are saved and the event loop ends with status 0.
    QTemporaryDir config;
    // Points the settings at a temporary directory, so the file saved on quitting lands where the
    // test can look for it.
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    applyDefaultSettings();
    QPointer<Window2> panel(Window2::instance());
    const QString settings = QDir(config.path()).filePath(QStringLiteral("glintwell.txt"));
    // Removed first, so its existence afterwards shows the quit saved it.
    QFile::remove(settings);

    Help *help = Help::instance();
    // The zero-delay timer fires only once exec below runs the event loop, so Quit is triggered
    // from inside it.
    QTimer::singleShot(0, help->menuItem(QStringLiteral("FileQuit")), &QAction::trigger);
    QTimer giveUp;
    // After 30 seconds the loop ends with status 1, so a Quit that never ends it fails instead of
    // hanging the test.
    giveUp.callOnTimeout([] { QCoreApplication::exit(1); });
    giveUp.start(30000);
    QCOMPARE(QApplication::exec(), 0);
    giveUp.stop();
    QVERIFY(QFile::exists(settings));
    // The Control Panel is destroyed as well, not merely hidden.
    QTRY_VERIFY(panel.isNull());
}

void TestHelpWindow::printShortcutPrintsAndCloses()
{
    fake->printToPdf.clear(); // the print dialog is cancelled
    QPointer<Help> help(Help::instance());
    help->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(help));
    // Ctrl+P reaches the window's Print Help shortcut through its focused text area.
    QTest::keyClick(help->TextArea1, Qt::Key_P, Qt::ControlModifier);
    QTRY_VERIFY(help.isNull());
    // The window was destroyed by printing, so the new one shows the shipped text.
    QCOMPARE(shownText(Help::instance()->TextArea1), helpText());
}

QTEST_MAIN(TestHelpWindow)
#include "test_help_window.moc"
