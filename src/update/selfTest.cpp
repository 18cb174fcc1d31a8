/*
 * Builds the version window: the application's menu bar, a fixed-size content area with a bold
 * "Version:" label, a right-aligned label filled from the build's long version string, and a
 * default button. Clicking the button, or pressing Return or Enter anywhere in the window, brings
 * the single update window forward through showInTheOpen. Closing the window calls release() and
 * accepts the event.
 */
#include "selfTest.h"

#include "display/ShowInTheOpen.h"
#include "platform/FixedControls.h"
#include "state/BuildInfo.h"
#include "state/ApplicationCommands.h"
#include "updateWindow.h"

#include <QCloseEvent>
#include <QKeyEvent>

selfTest::selfTest()
{
    ApplicationCommands::installMenuBar(this);
    QWidget *content = setUpDocumentWindow(QStringLiteral("Self Test"), QSize(212, 102));
    fixSizeToContent();

    const QFont bold = boldSystemFont();

    // The labels and the button are members but are parented to the content widget from
    // setUpDocumentWindow, not to the window itself.
    StaticText1.setParent(content);
    setUpLabel(StaticText1, QRect(38, 20, 61, 20), bold, Qt::AlignLeft);
    StaticText1.setText(QStringLiteral("Version:"));
    StaticText2.setParent(content);
    // Starts where the first label ends (38 + 61 = 99), so the two labels read as one line.
    setUpLabel(StaticText2, QRect(99, 20, 76, 20), bold, Qt::AlignRight);
    StaticText2_Open();

    PushButton1.setParent(content);
    PushButton1.setGeometry(28, 61, 157, 21);
    PushButton1.setFont(bold);
    PushButton1.setText(QStringLiteral("Check for Update"));
    PushButton1.setDefault(true);
    connect(&PushButton1, &QPushButton::clicked, this, &selfTest::PushButton1_Action);
}

void selfTest::StaticText2_Open()
{
    StaticText2.setText(QString::fromUtf8(BuildInfo::kLongVersion));
}

void selfTest::PushButton1_Action()
{
    showInTheOpen(updateWindow::instance());
}

void selfTest::closeEvent(QCloseEvent *event)
{
    release();
    event->accept();
}

void selfTest::keyPressEvent(QKeyEvent *event)
{
    // The button is the window's default button, wherever the focus is.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        PushButton1.click();
    else
        QMainWindow::keyPressEvent(event);
}
