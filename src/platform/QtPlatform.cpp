#include "QtPlatform.h"

#include <QApplication>
#include <QDesktopServices>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextDocument>

#include <cmath>

namespace {
// Message texts may come from a web server: show every label's text as it
// is, never as HTML (setTextFormat alone covers only the main message).
// Plain text switches word wrap off; long messages want it back.
void showAsPlainText(QMessageBox &box)
{
    for (QLabel *label : box.findChildren<QLabel *>()) {
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
    }
}

// A long explanation (an update's description, from a web server) would
// push the box's buttons off the screen: it goes into a scrolling,
// read-only plain-text area under the message instead, as tall as its text
// up to a third of the screen.
void addExplanationArea(QMessageBox &box, const QString &explanation)
{
    if (explanation.isEmpty())
        return;
    auto *grid = qobject_cast<QGridLayout *>(box.layout());
    auto *message = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
    const int index = grid && message ? grid->indexOf(message) : -1;
    if (index < 0) { // not the layout this was written for: the plain way
        box.setInformativeText(explanation);
        showAsPlainText(box);
        return;
    }
    int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
    grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);

    auto *area = new QPlainTextEdit(explanation, &box);
    area->setObjectName(QStringLiteral("explanation"));
    area->setReadOnly(true);
    area->setFrameShape(QFrame::NoFrame);
    area->viewport()->setAutoFillBackground(false);
    area->setMinimumWidth(400);

    QTextDocument layout;
    layout.setDefaultFont(area->font());
    layout.setDocumentMargin(area->document()->documentMargin());
    layout.setPlainText(explanation);
    layout.setTextWidth(area->minimumWidth() - area->verticalScrollBar()->sizeHint().width());
    const QScreen *screen = box.screen() ? box.screen() : QGuiApplication::primaryScreen();
    const int highest = screen ? screen->availableGeometry().height() / 3 : 300;
    area->setFixedHeight(std::min(int(std::ceil(layout.size().height())) + 2, highest));
    grid->addWidget(area, row + 1, column, 1, columnSpan);
}
} // namespace

QList<QRect> QtPlatform::screenGeometries()
{
    QList<QRect> areas;
    for (QScreen *screen : QGuiApplication::screens())
        areas.append(screen->geometry());
    return areas;
}

QScreen *QtPlatform::mainScreen()
{
    return QGuiApplication::primaryScreen();
}

double QtPlatform::backingScaleFactor(QScreen *screen)
{
    return screen ? screen->devicePixelRatio() : 1.0;
}

void QtPlatform::beep()
{
    QApplication::beep();
}

void QtPlatform::showMessage(const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, QGuiApplication::applicationDisplayName(), text,
                    QMessageBox::Ok);
    showAsPlainText(box);
    box.exec();
}

void QtPlatform::showNotice(const QString &text)
{
    auto *box = new QMessageBox(QMessageBox::Warning, QGuiApplication::applicationDisplayName(),
                                text, QMessageBox::Ok);
    showAsPlainText(*box);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
}

DialogAnswer QtPlatform::askThreeButtons(const ThreeButtonDialog &dialog)
{
    QMessageBox box(QMessageBox::Question, dialog.title, dialog.message);
    showAsPlainText(box);
    QPushButton *ok = box.addButton(QMessageBox::Ok);
    QPushButton *cancel = box.addButton(QMessageBox::Cancel);
    QPushButton *alternate = box.addButton(dialog.alternateCaption, QMessageBox::ActionRole);
    addExplanationArea(box, dialog.explanation);
    box.setDefaultButton(ok);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == ok)
        return DialogAnswer::Default;
    if (box.clickedButton() == alternate)
        return DialogAnswer::Alternate;
    return DialogAnswer::Cancel;
}

void QtPlatform::openUrl(const QUrl &url)
{
    QDesktopServices::openUrl(url);
}

std::unique_ptr<QPrinter> QtPlatform::choosePrinter()
{
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    QPrintDialog dialog(printer.get());
    if (dialog.exec() != QDialog::Accepted)
        return nullptr;
    return printer;
}
