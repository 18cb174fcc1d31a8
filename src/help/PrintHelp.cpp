#include "PrintHelp.h"

#include "Help.h"
#include "platform/Platform.h"

#include <QAbstractTextDocumentLayout>
#include <QDateTime>
#include <QLocale>
#include <QPainter>
#include <QPrinter>
#include <QTextDocument>
#include <QTextEdit>

#include <memory>

namespace {
// The page, in points, whatever the paper: the body block sits 36 points in
// from the top-left of the printable area, the footer on the baseline below.
constexpr double kPageWidth = 540;
constexpr double kPageHeight = 720;
constexpr double kBlockLeft = 36;
constexpr double kBlockTop = 36;
constexpr double kBlockWidth = kPageWidth - 48;
constexpr double kBlockHeight = kPageHeight - 48;
constexpr double kPageNumberLeft = 40;
constexpr double kStampLeft = 100;
constexpr double kFooterBaseline = kPageHeight;

// Lays the styled text out in blocks of the body's size, one block a page,
// and gives every page, the last included, its footer. The text keeps its
// own fonts, sizes and colours.
void printPages(QPrinter &printer, const QTextDocument &text, const QString &stamp)
{
    QPainter painter(&printer);
    if (!painter.isActive())
        return; // the printing system has already said why
    const double unit = printer.resolution() / 72.0; // device units per point

    const std::unique_ptr<QTextDocument> body(text.clone());
    body->documentLayout()->setPaintDevice(&printer);
    body->setDocumentMargin(0);
    const QSizeF block(kBlockWidth * unit, kBlockHeight * unit);
    body->setPageSize(block);

    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, Qt::black);
    const QFont footerFont(QStringLiteral("Arial"), 10, QFont::Normal);

    const int pages = body->pageCount();
    for (int page = 1; page <= pages; ++page) {
        if (page > 1)
            printer.newPage();
        painter.save();
        painter.translate(kBlockLeft * unit, kBlockTop * unit);
        painter.setClipRect(QRectF(QPointF(0, 0), block));
        const double sliceTop = (page - 1) * block.height();
        painter.translate(0, -sliceTop);
        context.clip = QRectF(QPointF(0, sliceTop), block);
        body->documentLayout()->draw(&painter, context);
        painter.restore();

        painter.setFont(footerFont);
        painter.setPen(Qt::black);
        painter.drawText(QPointF(kPageNumberLeft * unit, kFooterBaseline * unit),
                         QStringLiteral("page %1").arg(page));
        painter.drawText(QPointF(kStampLeft * unit, kFooterBaseline * unit), stamp);
    }
}
} // namespace

QString printTimeStamp(const QDateTime &now, const QLocale &locale)
{
    return locale.toString(now.time(), QLocale::ShortFormat) + QStringLiteral(", ") +
           locale.toString(now.date(), QLocale::ShortFormat);
}

void printHelp()
{
    // The time at which the command was chosen, not when the dialog closed.
    const QString stamp = printTimeStamp(QDateTime::currentDateTime(), QLocale::system());
    if (std::unique_ptr<QPrinter> printer = platform().choosePrinter())
        printPages(*printer, *Help::instance()->TextArea1->document(), stamp);
    // No Help window is left open, whether printed or cancelled.
    if (Help *help = Help::existing())
        help->close();
}
