/*
 * Checks the built-in help text and its helpers. The text is one QString whose lines are split by
 * carriage returns, and the tests hold it to a layout of headings, blank lines and lettered items.
 * helpHighlights must return, in order, exactly thirteen ranges over the headings, the mode names
 * and one closing sentence, and must skip a missing piece without losing the others.
 * printTimeStamp is checked per locale. The helpers below split the text into lines and map a
 * position back to its line, so each range can be tied to the sentence it falls in.
 */
#include "help/HelpText.h"
#include "help/PrintHelp.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QTest>

namespace {
// The headings in the order they must appear; each stands alone on its line except the last, which
// opens the final line and is followed by two spaces and its text.
const QStringList kHeadings = {
    QStringLiteral("Brief Description of \"Glintwell\":"),
    QStringLiteral("\"Glintwell's\" Windows:"),
    QStringLiteral("Modes:"),
    QStringLiteral("\"Control Panel\":"),
    QStringLiteral("Using \"Glintwell\" In The Field:"),
    QStringLiteral("Operational Notes:"),
    QStringLiteral("Credit:"),
    QStringLiteral("Icon Credit:"),
};

QStringList lines()
{
    // An empty string in the list is a blank line, so a paragraph gap "\r\r" shows up as one empty
    // entry.
    return helpText().split(u'\r');
}

bool covered(const QList<TextRange> &ranges, qsizetype position)
{
    // A range covers start up to but not including start + length.
    return std::any_of(ranges.begin(), ranges.end(), [&](const TextRange &range) {
        return position >= range.start && position < range.start + range.length;
    });
}

// The index of the line that holds the character at position.
qsizetype lineOf(const QString &text, qsizetype position)
{
    // Counts the carriage returns before the position: a position on the third line gives 2.
    return text.left(position).count(u'\r');
}
} // namespace

class TestHelpText : public QObject {
    Q_OBJECT
private slots:
    void linesAndCharacters();
    void sectionsInOrder();
    void listItems();
    void namesThisProgramsKeys();
    void highlightsCoverExactlyThePieces();
    void quotedModesElsewhereStayPlain();
    void missingPieceIsLeftPlain_data();
    void missingPieceIsLeftPlain();
    void timeStamp_data();
    void timeStamp();
};

void TestHelpText::linesAndCharacters()
{
    const QString text = helpText();
    QVERIFY(!text.contains(u'\n'));
    // Neither end has a carriage return, so splitting gives no empty first or last line.
    QVERIFY(!text.endsWith(u'\r'));
    QVERIFY(!text.startsWith(u'\r'));
    QVERIFY2(!text.contains(QStringLiteral("\r\r\r")), "paragraphs are one empty line apart");
    for (char16_t sign : {u'\u201C', u'\u201D', u'\u2019', u'\u00A9'})
        QVERIFY2(text.contains(QChar(sign)), qPrintable(QString::number(sign, 16)));
    // With no surrogate pairs one QChar is one character, so range positions and lengths count
    // characters.
    for (QChar c : text)
        QVERIFY2(!c.isSurrogate(), "positions count UTF-16 units");
    QVERIFY(!text.contains(u'\t'));
}

void TestHelpText::sectionsInOrder()
{
    const QStringList all = lines();
    qsizetype previous = -1;
    for (const QString &heading : kHeadings) {
        const bool last = heading == kHeadings.last();
        const auto at = std::find_if(all.begin(), all.end(), [&](const QString &line) {
            // The last heading is matched as a prefix followed by two spaces, the others as the
            // whole line.
            return last ? line.startsWith(heading + QStringLiteral("  ")) : line == heading;
        });
        QVERIFY2(at != all.end(), qPrintable(heading));
        const qsizetype index = at - all.begin();
        // Each heading must come after the one before it.
        QVERIFY2(index > previous, qPrintable(heading));
        previous = index;
        // A blank line precedes every heading except one on the first line.
        if (index > 0)
            QVERIFY2(all.at(index - 1).isEmpty(), qPrintable(heading));
        if (last) {
            QCOMPARE(index, all.size() - 1); // the icon credit ends the text
            // The final line holds more than the heading and its two spaces.
            QVERIFY(all.last().size() > heading.size() + 2);
        } else {
            QVERIFY2(!all.at(index + 1).isEmpty(), qPrintable(heading)); // no gap after a heading
        }
    }
    QCOMPARE(all.first(), kHeadings.first());
}

void TestHelpText::listItems()
{
    // Items are lettered a, b, c... afresh in every section, "x.  " then text.
    const QRegularExpression item(QStringLiteral("^([a-z])\\.( *)(.)"));
    QString expected = QStringLiteral("a");
    QStringList lettersSeen;
    for (const QString &line : lines()) {
        // Any heading line restarts the lettering at a.
        if (kHeadings.contains(line)) {
            expected = QStringLiteral("a");
            continue;
        }
        const QRegularExpressionMatch match = item.match(line);
        if (!match.hasMatch())
            continue;
        QCOMPARE(match.captured(1), expected);
        QCOMPARE(match.captured(2), QStringLiteral("  "));
        // With exactly two spaces matched, the third capture is the first character of the item's
        // text.
        QVERIFY(match.captured(3) != QStringLiteral(" "));
        lettersSeen << match.captured(1);
        expected = QChar(expected.at(0).unicode() + 1);
    }
    // Modes a-c, Control Panel a-b, the field steps a-i, notes a-f.
    QCOMPARE(lettersSeen.join(QString()), QStringLiteral("abc" "ab" "abcdefghi" "abcdef"));
}

void TestHelpText::namesThisProgramsKeys()
{
    const QString text = helpText();
    // The key and window names used on this platform must appear, and the macOS names below must
    // not.
    for (const char *keys : {"Super-Alt", "Super-Control", "Control-Shift", "Alt-Shift",
                             "File > Quit (Ctrl+Q)", "close button in the title bar"})
        QVERIFY2(text.contains(QLatin1String(keys)), keys);
    for (const char *macOnly : {"Command", "Option-", "red close button"})
        QVERIFY2(!text.contains(QLatin1String(macOnly)), macOnly);
}

void TestHelpText::highlightsCoverExactlyThePieces()
{
    const QString text = helpText();
    const QList<TextRange> ranges = helpHighlights(text);
    // The thirteen expected pieces in text order, with their lengths; each mode name appears
    // twice, once in the sentence that introduces both modes and once at the start of its item, a
    // or b.
    const QList<std::pair<QString, int>> pieces = {
        {kHeadings[0], 33},
        {kHeadings[1], 22},
        {QStringLiteral("Modes:"), 6},
        {QStringLiteral("\"Normal\""), 8},
        {QStringLiteral("\"Auto Track\""), 12},
        {QStringLiteral("\"Normal\""), 8},
        {QStringLiteral("\"Auto Track\""), 12},
        {kHeadings[3], 16},
        {kHeadings[4], 31},
        {QStringLiteral("Take some great pictures!"), 25},
        {QStringLiteral("Operational Notes:"), 18},
        {QStringLiteral("Credit:"), 7},
        {QStringLiteral("Icon Credit:"), 12},
    };
    QCOMPARE(ranges.size(), pieces.size());
    for (qsizetype i = 0; i < ranges.size(); ++i) {
        QCOMPARE(ranges[i].length, pieces[i].second);
        QCOMPARE(text.mid(ranges[i].start, ranges[i].length), pieces[i].first);
        // Each range starts no earlier than the end of the one before, so they never overlap.
        if (i > 0)
            QVERIFY(ranges[i].start >= ranges[i - 1].start + ranges[i - 1].length);
    }

    // Which sentences the mode names are taken from.
    const QStringList all = lines();
    QVERIFY(all[lineOf(text, ranges[3].start)].startsWith(QStringLiteral("There are two modes")));
    // The first two mode names come from the same line.
    QCOMPARE(lineOf(text, ranges[4].start), lineOf(text, ranges[3].start));
    QVERIFY(all[lineOf(text, ranges[5].start)].startsWith(QStringLiteral("a.  In \"Normal\"")));
    QVERIFY(all[lineOf(text, ranges[6].start)].startsWith(QStringLiteral("b.  In \"Auto Track\"")));
    // The closing sentence is highlighted on item i, the last field step.
    QVERIFY(all[lineOf(text, ranges[9].start)].startsWith(QStringLiteral("i.  ")));
    QVERIFY(text.mid(ranges[12].start).startsWith(QStringLiteral("Icon Credit:  ")));
}

void TestHelpText::quotedModesElsewhereStayPlain()
{
    const QString text = helpText();
    const QList<TextRange> ranges = helpHighlights(text);
    for (const QString &mode : {QStringLiteral("\"Normal\""), QStringLiteral("\"Auto Track\"")}) {
        int plain = 0;
        // Walks every occurrence of the quoted name and counts those that no range covers.
        for (qsizetype at = text.indexOf(mode); at >= 0; at = text.indexOf(mode, at + 1)) {
            if (!covered(ranges, at))
                ++plain;
        }
        // The item b's last sentence and step g name the modes in quotes too.
        QVERIFY2(plain >= 1, qPrintable(mode));
    }
}

void TestHelpText::missingPieceIsLeftPlain_data()
{
    QTest::addColumn<QString>("removed");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<QStringList>("pieces");

    // With the Credit heading line gone, the search must not settle on the "Credit:" inside "Icon
    // Credit:".
    QTest::newRow("no Credit heading: not found inside Icon Credit")
        << QStringLiteral("\rCredit:\r") << QStringLiteral("\rThanks\r")
        << QStringList{QStringLiteral("Operational Notes:"), QStringLiteral("Icon Credit:")};
    // Moved into the middle of a line, "Modes:" is no heading and gets no highlight.
    QTest::newRow("heading text in the middle of a line is no heading")
        << QStringLiteral("\rModes:\r") << QStringLiteral("\rThe Modes:\r")
        << QStringList{QStringLiteral("\"Glintwell's\" Windows:"), QStringLiteral("\"Normal\"")};
}

void TestHelpText::missingPieceIsLeftPlain()
{
    QFETCH(QString, removed);
    QFETCH(QString, replacement);
    QFETCH(QStringList, pieces);

    QString text = helpText();
    // The replaced text occurs once, so exactly one piece goes.
    QCOMPARE(text.count(removed), 1);
    text.replace(removed, replacement);
    const QList<TextRange> ranges = helpHighlights(text);
    // Thirteen pieces less the one removed.
    QCOMPARE(ranges.size(), 12);
    // The pieces around the missing one are still found where they are.
    for (const QString &piece : pieces) {
        const bool found = std::any_of(ranges.begin(), ranges.end(), [&](const TextRange &r) {
            return text.mid(r.start, r.length) == piece;
        });
        QVERIFY2(found, qPrintable(piece));
    }
}

void TestHelpText::timeStamp_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("stamp");
    // The time comes first, then the date, each in the locale's short form.
    QTest::newRow("German") << QStringLiteral("de_DE") << QStringLiteral("15:07, 02.01.24");
    QTest::newRow("British") << QStringLiteral("en_GB") << QStringLiteral("15:07, 02/01/2024");
    QTest::newRow("American") << QStringLiteral("en_US") << QStringLiteral("3:07 PM, 1/2/24");
}

void TestHelpText::timeStamp()
{
    QFETCH(QString, locale);
    QFETCH(QString, stamp);
    // A fixed moment with nonzero seconds; the expected stamps show hours and minutes only.
    const QDateTime now(QDate(2024, 1, 2), QTime(15, 7, 59));
    // The locale is passed explicitly, so the system locale has no effect.
    QCOMPARE(printTimeStamp(now, QLocale(locale)), stamp);
}

QTEST_GUILESS_MAIN(TestHelpText)
#include "test_help_text.moc"
