/*
 * Tests printHelp() through a FakePlatform whose PDF path receives the printout, an empty path
 * standing for a cancelled dialog. Each test points the path at a removed file in a temporary
 * directory, prints through print(), and reads the PDF back with pdftotext into words whose boxes
 * are in points from the printable area's corner; one test also rasterizes with pdftoppm to check
 * ink colours. Words whose centres lie in kBody are body text, and words whose boxes cross the 720
 * baseline are the footer, "page", the number, then the time stamp. cleanup closes any Help
 * window, because printing opens one when none exists and closes it after.
 */
#include "help/Help.h"
#include "help/HelpText.h"
#include "help/PrintHelp.h"
#include "support/FakePlatform.h"

#include <QAction>
#include <QDateTime>
#include <QLocale>
#include <QPageLayout>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <QXmlStreamReader>

namespace {
// The printed page, in points from the printable area's top-left corner.
constexpr QRectF kBody(36, 36, 492, 672);
// Below the body, whose bottom edge is at 36 + 672 = 708 points.
constexpr double kFooterBaseline = 720;

struct Word {
    QString text;
    QRectF box; // points, from the printable area's top-left corner
};
using Page = QList<Word>;

// Where the printable area starts on the paper of the fake's PDF printer.
QPointF printableOrigin()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    return printer.pageLayout().paintRectPoints().topLeft();
}

// Every word of the PDF with its box, page by page, as poppler reads it.
QList<Page> readPdf(const QString &path)
{
    QProcess pdftotext;
    // With -bbox, pdftotext writes XHTML with a page element per page and a word element per word,
    // giving xMin, yMin, xMax and yMax in points; "-" sends it to standard output.
    pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")});
    // A failed or slow run yields no pages, which the tests' page counts then catch.
    if (!pdftotext.waitForFinished(60000) || pdftotext.exitCode() != 0)
        return {};
    const QPointF origin = printableOrigin();
    QList<Page> pages;
    QXmlStreamReader xml(pdftotext.readAllStandardOutput());
    while (!xml.atEnd()) {
        // Only start elements matter; a word appearing before any page element is skipped.
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("page")) {
            pages.append(Page());
        } else if (xml.name() == QLatin1String("word") && !pages.isEmpty()) {
            const auto at = [&](const char *name) {
                return xml.attributes().value(QLatin1String(name)).toDouble();
            };
            const QRectF box(QPointF(at("xMin"), at("yMin")), QPointF(at("xMax"), at("yMax")));
            // readElementText takes the word's text; shifting by minus the origin puts the box in
            // the same coordinates as kBody.
            pages.last().append({xml.readElementText(), box.translated(-origin)});
        }
    }
    return pages;
}

// The words drawn inside the body block: glyphs clipped away by the block
// are still in the PDF, outside it.
QStringList bodyWords(const Page &page)
{
    QStringList words;
    for (const Word &word : page) {
        if (kBody.contains(word.box.center()))
            words << word.text;
    }
    return words;
}

// The footer's words, left to right: "page", the number, then the stamp.
QList<Word> footer(const Page &page)
{
    QList<Word> words;
    for (const Word &word : page) {
        // The baseline passes through the word's box, so the word sits on the line at 720.
        if (word.box.top() < kFooterBaseline && word.box.bottom() > kFooterBaseline)
            words << word;
    }
    // Sorted by left edge, so index 0 is the leftmost word whatever order pdftotext wrote them in.
    std::sort(words.begin(), words.end(),
              [](const Word &a, const Word &b) { return a.box.left() < b.box.left(); });
    return words;
}

// Joins the words from index from on; from 2 gives the whole stamp even when it is several words.
QString joined(const QList<Word> &words, qsizetype from)
{
    QStringList texts;
    for (qsizetype i = from; i < words.size(); ++i)
        texts << words[i].text;
    return texts.join(u' ');
}

// The first page drawn at 72 dots per inch, so that a pixel is a point.
QImage renderFirstPage(const QString &path, const QString &into)
{
    QProcess pdftoppm;
    // At 72 dots per inch one pixel is one point; -f 1 -l 1 renders only the first page and
    // -singlefile names the file into plus ".png" with no page number.
    pdftoppm.start(QStringLiteral("pdftoppm"),
                   {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-f"),
                    QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
                    QStringLiteral("-singlefile"), QStringLiteral("-png"), path, into});
    if (!pdftoppm.waitForFinished(60000) || pdftoppm.exitCode() != 0)
        return {};
    return QImage(into + QStringLiteral(".png"));
}

// How many pixels inside the word's box are blue ink and how many black.
std::pair<int, int> blueAndBlackInk(const QImage &page, const Word &word)
{
    // The image covers the whole sheet, so the box moves back by the printable origin;
    // toAlignedRect rounds outward and the loops include the last row and column.
    const QRect box = word.box.translated(printableOrigin()).toAlignedRect();
    int blue = 0;
    int black = 0;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            const QColor c = page.pixelColor(x, y);
            // Strongly blue counts as blue, dark in all channels as black; white paper and
            // mid-tone edges count as neither.
            if (c.blue() > 180 && c.red() < 100 && c.green() < 100)
                ++blue;
            else if (c.blue() < 100 && c.red() < 100 && c.green() < 100)
                ++black;
        }
    }
    return {blue, black};
}

QString currentStamp()
{
    // Formatted as printHelp formats its stamp, with the current time and system locale.
    return printTimeStamp(QDateTime::currentDateTime(), QLocale::system());
}

// Notes every Help window that comes to exist while it is installed.
class HelpWatcher : public QObject {
public:
    // Filtering at application level sees every event of every object, including one for a window
    // that is created and closed before the test looks.
    HelpWatcher() { qApp->installEventFilter(this); }
    ~HelpWatcher() override { qApp->removeEventFilter(this); }
    bool seen = false;

protected:
    bool eventFilter(QObject *object, QEvent *) override
    {
        if (qobject_cast<Help *>(object))
            seen = true;
        // Only notes; no event is swallowed.
        return false;
    }
};
} // namespace

class TestPrintHelp : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cancelledWhileClosedOpensNoWindow();
    void helpWindowClosesAfterItsOwnPrintItem_data();
    void helpWindowClosesAfterItsOwnPrintItem();
    void printsTheGuideWhileClosed();
    void pagesNumberedWithOneStamp();
    void emptyTextPrintsOnePageWithItsFooter();
    void printsTheTextAsEdited();
    void wrapsAtTheBlockWidth();

private:
    // Prints, checking that the stamp is taken when the command starts.
    QList<Page> print();

    FakePlatform *fake = nullptr;
    QTemporaryDir dir;
    // Stamps taken just before and just after printing; a printed stamp must match one of them,
    // which holds even if the shown time changes during the print.
    QString stampBefore;
    QString stampAfter;
};

void TestPrintHelp::initTestCase()
{
    fake = &installFakePlatform();
    QVERIFY(dir.isValid());
}

void TestPrintHelp::init()
{
    // A fresh output path per test, removed so a file left by an earlier test cannot pass for this
    // one's.
    fake->printToPdf = dir.filePath(QStringLiteral("help.pdf"));
    QFile::remove(fake->printToPdf);
}

void TestPrintHelp::cleanup()
{
    // Waits for the window to be destroyed, not just closed, before the next test starts.
    if (Help *help = Help::existing())
        help->close();
    QTRY_VERIFY(!Help::existing());
}

QList<Page> TestPrintHelp::print()
{
    stampBefore = currentStamp();
    printHelp();
    stampAfter = currentStamp();
    return readPdf(fake->printToPdf);
}

void TestPrintHelp::cancelledWhileClosedOpensNoWindow()
{
    fake->printToPdf.clear();
    HelpWatcher watcher;
    printHelp();
    // Lets anything posted by a cancelled print run, so a window created late would still be
    // noticed.
    QCoreApplication::processEvents();
    QVERIFY(!watcher.seen);
    QVERIFY(!Help::existing());
}

void TestPrintHelp::helpWindowClosesAfterItsOwnPrintItem_data()
{
    QTest::addColumn<bool>("confirmed");
    QTest::newRow("printed") << true;
    QTest::newRow("cancelled") << false;
}

void TestPrintHelp::helpWindowClosesAfterItsOwnPrintItem()
{
    QFETCH(bool, confirmed);
    // An empty PDF path makes the print dialog cancel; either way the window must close after its
    // own item.
    if (!confirmed)
        fake->printToPdf.clear();
    QPointer<Help> help(Help::instance());
    QVERIFY(QTest::qWaitForWindowExposed(help));
    help->menuItem(QStringLiteral("FilePrintHelp"))->trigger();
    QTRY_VERIFY(help.isNull());
    QVERIFY(!Help::existing());
    if (confirmed)
        QVERIFY(!readPdf(dir.filePath(QStringLiteral("help.pdf"))).isEmpty());
}

void TestPrintHelp::printsTheGuideWhileClosed()
{
    HelpWatcher watcher;
    const QList<Page> pages = print();
    QVERIFY(watcher.seen); // opened to be printed...
    QTRY_VERIFY(!Help::existing()); // ...and closed again
    // The shipped guide fills exactly two pages.
    QCOMPARE(pages.size(), 2);

    const QStringList first = bodyWords(pages[0]);
    QVERIFY(first.size() > 20);
    QCOMPARE(first.mid(0, 4), (QStringList{"Brief", "Description", "of", "\"Glintwell\":"}));
    // The body's top-left word sits at the block's corner.
    const Word &corner = pages[0].first();
    QCOMPARE(corner.text, QStringLiteral("Brief"));
    QVERIFY2(qAbs(corner.box.left() - kBody.left()) < 1, qPrintable(QString::number(corner.box.left())));
    // The top lies between half a point above the body's top edge and four points below it.
    QVERIFY(corner.box.top() >= kBody.top() - 0.5 && corner.box.top() < kBody.top() + 4);
    const QStringList last = bodyWords(pages.last());
    // The guide's last two words end the last page, so nothing past them was cut off.
    QCOMPARE(last.mid(last.size() - 2), (QStringList{"for", "\"Glintwell\"."}));

    // The text keeps its own styles on paper: the heading blue, the body black.
    const QImage image = renderFirstPage(fake->printToPdf, dir.filePath(QStringLiteral("page")));
    QVERIFY(!image.isNull());
    // The first word, "Brief", is the blue heading and must have some blue ink and no black.
    const auto [headingBlue, headingBlack] = blueAndBlackInk(image, pages[0][0]);
    QVERIFY2(headingBlue > 10 && headingBlack == 0, qPrintable(QString::number(headingBlack)));
    const auto bodyWord = std::find_if(pages[0].begin(), pages[0].end(), [](const Word &w) {
        return w.text == QLatin1String("astrophotographers");
    });
    QVERIFY(bodyWord != pages[0].end());
    const auto [bodyBlue, bodyBlack] = blueAndBlackInk(image, *bodyWord);
    // An ordinary body word, black with no blue.
    QVERIFY(bodyBlue == 0 && bodyBlack > 10);

    for (const Page &page : pages) {
        const QList<Word> words = footer(page);
        QVERIFY(words.size() >= 3);
        // "page" at x 40 and the stamp at x 100, both on baseline 720.
        QVERIFY2(qAbs(words[0].box.left() - 40) < 1, qPrintable(QString::number(words[0].box.left())));
        QVERIFY2(qAbs(words[2].box.left() - 100) < 1, qPrintable(QString::number(words[2].box.left())));
        // 10-point text: the baseline lies in the word's lower part.
        QVERIFY(words[0].box.height() > 8 && words[0].box.height() < 14);
        QVERIFY(kFooterBaseline - words[0].box.top() > 6);
    }
}

// Two hundred lines, L001 to L200 (arg pads 7 to L007), each a single body word, make at least
// three pages.
void TestPrintHelp::pagesNumberedWithOneStamp()
{
    QStringList lines;
    for (int i = 1; i <= 200; ++i)
        lines << QStringLiteral("L%1").arg(i, 3, 10, QLatin1Char('0'));
    Help::instance()->TextArea1->setPlainText(lines.join(u'\r'));

    const QList<Page> pages = print();
    QVERIFY2(pages.size() >= 3, qPrintable(QString::number(pages.size())));
    QStringList printed;
    // The stamp, from the third footer word on, is read from the first page and must equal every
    // other page's.
    const QString stamp = joined(footer(pages[0]), 2);
    QVERIFY(stamp == stampBefore || stamp == stampAfter);
    for (qsizetype i = 0; i < pages.size(); ++i) {
        const QList<Word> words = footer(pages[i]);
        QVERIFY(words.size() >= 3);
        QCOMPARE(words[0].text, QStringLiteral("page"));
        // Pages are numbered from 1 in order.
        QCOMPARE(words[1].text, QString::number(i + 1));
        QCOMPARE(joined(words, 2), stamp);
        printed << bodyWords(pages[i]);
    }
    // Every line once, in order: nothing lost or doubled where pages break.
    QCOMPARE(printed, lines);
    // The window printHelp opened for printing closes again.
    QTRY_VERIFY(!Help::existing());
}

void TestPrintHelp::emptyTextPrintsOnePageWithItsFooter()
{
    Help::instance()->TextArea1->clear();
    const QList<Page> pages = print();
    QCOMPARE(pages.size(), 1);
    QVERIFY(bodyWords(pages[0]).isEmpty());
    const QList<Word> words = footer(pages[0]);
    QCOMPARE(words.size(), pages[0].size()); // nothing but the footer
    // The footer reads "page 1 " followed by the stamp.
    QCOMPARE(joined(words, 0).left(7), QStringLiteral("page 1 "));
    const QString stamp = joined(words, 2);
    QVERIFY2(stamp == stampBefore || stamp == stampAfter, qPrintable(stamp));
}

void TestPrintHelp::printsTheTextAsEdited()
{
    QTextEdit *area = Help::instance()->TextArea1;
    area->moveCursor(QTextCursor::Start);
    // One edit at the very start and one replacing the last line, so the printout must come from
    // the edited text, not the shipped guide.
    area->insertPlainText(QStringLiteral("Edited on top. "));
    QTextCursor cursor = area->textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.movePosition(QTextCursor::StartOfBlock, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    cursor.insertText(QStringLiteral("Edited at the end."));

    const QList<Page> pages = print();
    QVERIFY(!pages.isEmpty());
    // The inserted words run straight into the guide's first line, before "Brief".
    QCOMPARE(bodyWords(pages.first()).mid(0, 4), (QStringList{"Edited", "on", "top.", "Brief"}));
    const QStringList last = bodyWords(pages.last());
    QCOMPARE(last.mid(last.size() - 4), (QStringList{"Edited", "at", "the", "end."}));
}

void TestPrintHelp::wrapsAtTheBlockWidth()
{
    QStringList words;
    for (int i = 1; i <= 120; ++i)
        words << QStringLiteral("w%1").arg(i, 3, 10, QLatin1Char('0'));
    QTextEdit *area = Help::instance()->TextArea1;
    area->setPlainText(words.join(u' '));
    QVERIFY(QTest::qWaitForWindowExposed(area));
    const QTextLayout *screen = area->document()->firstBlock().layout();
    QVERIFY(screen->lineCount() > 1);
    // Counts the words on the on-screen first line: its first textLength characters of the joined
    // text, split at spaces.
    const int onScreenFirstLine = words.join(u' ').left(screen->lineAt(0).textLength())
                                      .split(u' ', Qt::SkipEmptyParts).size();

    const QList<Page> pages = print();
    QCOMPARE(pages.size(), 1);
    // Words grouped by their rounded top into printed lines; QMap keeps them sorted, so first() is
    // the top line.
    QMap<int, QList<Word>> lines; // by rounded top
    for (const Word &word : pages[0]) {
        if (kBody.contains(word.box.center()))
            lines[qRound(word.box.top())] << word;
    }
    QVERIFY(lines.size() > 1);
    // The top printed line's words, left to right as pdftotext wrote them.
    const QList<Word> first = lines.first();
    double widest = 0;
    for (const QList<Word> &line : lines)
        widest = std::max(widest, line.last().box.right());
    // Full lines reach close to the block's right edge, never past it...
    QVERIFY2(widest <= kBody.right() + 0.5, qPrintable(QString::number(widest)));
    const Word &next = lines[lines.keys().at(1)].first();
    // The first line plus one inter-word gap plus the next line's first word would pass the right
    // edge, so the line broke only because that word did not fit.
    QVERIFY(first.last().box.right() + (first[1].box.left() - first[0].box.right()) +
                next.box.width() > kBody.right());
    // ...so the printed lines break elsewhere than the 310-point area's.
    QVERIFY2(first.size() > onScreenFirstLine,
             qPrintable(QStringLiteral("%1 vs %2").arg(first.size()).arg(onScreenFirstLine)));
}

QTEST_MAIN(TestPrintHelp)
#include "test_print_help.moc"
