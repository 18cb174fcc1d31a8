// The update check with the real desktop platform on an X server: real
// message boxes, answered by clicking their buttons, and a local HTTP server.

#include "platform/Platform.h"
#include "state/BuildInfo.h"
#include "support/Tools.h"
#include "unit/test_update_server.h"
#include "update/selfTest.h"
#include "update/updateWindow.h"

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QNetworkProxy>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {
// Stands in for the web browser.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened.append(url); }
};

// Runs act on the next message box once it is on screen.
void whenMessageBoxShows(std::function<void(QMessageBox *)> act)
{
    auto *poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, act] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        poll->deleteLater();
        poll->stop();
        act(box);
    });
    poll->start(20);
}

QLabel *labelShowing(QMessageBox *box, const QString &text)
{
    for (QLabel *label : box->findChildren<QLabel *>())
        if (label->text() == text)
            return label;
    return nullptr;
}

QAbstractButton *buttonCaptioned(QMessageBox *box, const QString &caption)
{
    for (QAbstractButton *button : box->buttons())
        if (button->text().remove(QLatin1Char('&')) == caption)
            return button;
    return nullptr;
}

// Clicks the button; a missing one leaves the box by Escape, so that a
// failing test ends instead of waiting for a person.
void pressButton(QMessageBox *box, const QString &caption)
{
    if (QAbstractButton *button = buttonCaptioned(box, caption))
        button->click();
    else
        QTest::keyClick(box, Qt::Key_Escape);
}
} // namespace

class TestUpdateGui : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void newVersionDialog_data();
    void newVersionDialog();
    void longDescriptionStaysOnScreen();
    void currentVersionMessage();
    void goToWebsiteThenCancel();

private:
    ScriptedHttpServer server_;
    UrlRecorder browser_;
};

void TestUpdateGui::initTestCase()
{
    const QString problem = installX11Platform();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &browser_, "open");
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    QVERIFY(server_.listen());
    updateWindow::setManifestUrl(server_.manifestUrl());
}

void TestUpdateGui::init()
{
    browser_.opened.clear();
}

void TestUpdateGui::cleanup()
{
    if (updateWindow *window = updateWindow::existing())
        window->close();
    if (selfTest *window = selfTest::existing())
        window->close();
}

void TestUpdateGui::newVersionDialog_data()
{
    QTest::addColumn<QString>("press");
    QTest::addColumn<DialogAnswer>("answer");

    QTest::newRow("OK") << "OK" << DialogAnswer::Default;
    QTest::newRow("Cancel") << "Cancel" << DialogAnswer::Cancel;
    QTest::newRow("Go to Website") << "Go to Website" << DialogAnswer::Alternate;
    QTest::newRow("Escape") << "Escape" << DialogAnswer::Cancel;
    QTest::newRow("Return") << "Return" << DialogAnswer::Default;
}

// The dialog shows text from the web server: it must appear as written, not
// as HTML with live links.
void TestUpdateGui::newVersionDialog()
{
    QFETCH(QString, press);
    QFETCH(DialogAnswer, answer);
    const ThreeButtonDialog dialog{
        QStringLiteral("New version available!"),
        QStringLiteral("Version <b>9</b> is now available."),
        QStringLiteral("<h1>Big</h1> &amp; <a href=\"http://evil.example/\">new</a>\nline two"),
        QStringLiteral("Go to Website")};

    // Seen inside the box, checked once it has been answered.
    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    Qt::TextFormat messageFormat = Qt::AutoText;
    QString explanationShown;
    bool okIsDefault = false;
    qsizetype buttonCount = 0;
    whenMessageBoxShows([&](QMessageBox *box) {
        title = box->windowTitle();
        icon = box->icon();
        if (QLabel *label = labelShowing(box, dialog.message))
            messageFormat = label->textFormat();
        // A plain-text area: no markup is ever interpreted there.
        if (auto *area = box->findChild<QPlainTextEdit *>())
            explanationShown = area->toPlainText();
        okIsDefault = box->defaultButton() == buttonCaptioned(box, QStringLiteral("OK"));
        buttonCount = box->buttons().size();
        if (press == QLatin1String("Escape"))
            QTest::keyClick(box, Qt::Key_Escape);
        else if (press == QLatin1String("Return"))
            QTest::keyClick(box, Qt::Key_Return);
        else
            pressButton(box, press);
    });
    const DialogAnswer given = platform().askThreeButtons(dialog);
    QCOMPARE(title, dialog.title);
    QCOMPARE(icon, QMessageBox::Question);
    QCOMPARE(messageFormat, Qt::PlainText);
    QCOMPARE(explanationShown, dialog.explanation);
    QVERIFY(okIsDefault);
    QCOMPARE(buttonCount, 3);
    QCOMPARE(given, answer);
}

// However long the description a server sends, the buttons stay on the
// screen: the text scrolls in its own area.
void TestUpdateGui::longDescriptionStaysOnScreen()
{
    QStringList lines;
    for (int line = 1; line <= 2000; ++line)
        lines.append(QStringLiteral("Line %1 of the changes, long enough to be wrapped once or "
                                    "twice in the box that shows it.")
                         .arg(line));
    const ThreeButtonDialog dialog{QStringLiteral("New version available!"),
                                   QStringLiteral("Version 9.0.0 is now available."),
                                   lines.join(QLatin1Char('\n')),
                                   QStringLiteral("Go to Website")};
    QRect screen;
    QRect shown;
    QList<QRect> buttons;
    bool scrolls = false;
    QString text;
    whenMessageBoxShows([&](QMessageBox *box) {
        screen = box->screen()->availableGeometry();
        shown = box->frameGeometry();
        for (QAbstractButton *button : box->buttons())
            buttons.append(QRect(button->mapToGlobal(QPoint(0, 0)), button->size()));
        if (auto *area = box->findChild<QPlainTextEdit *>()) {
            scrolls = area->verticalScrollBar()->maximum() > 0;
            text = area->toPlainText();
        }
        pressButton(box, QStringLiteral("Cancel"));
    });
    QCOMPARE(platform().askThreeButtons(dialog), DialogAnswer::Cancel);
    QVERIFY2(screen.contains(shown), qPrintable(QStringLiteral("box %1,%2 %3x%4")
                                                    .arg(shown.x()).arg(shown.y())
                                                    .arg(shown.width()).arg(shown.height())));
    QCOMPARE(buttons.size(), 3);
    for (const QRect &button : buttons)
        QVERIFY(screen.contains(button));
    QVERIFY(scrolls);
    QCOMPARE(text, dialog.explanation);
}

void TestUpdateGui::currentVersionMessage()
{
    server_.reply = {200, manifest("2.1.0", "", "Yes"), true};
    QPointer<selfTest> versionWindow = selfTest::instance();
    QVERIFY(QTest::qWaitForWindowExposed(versionWindow));
    QCOMPARE(versionWindow->StaticText2.text(), QString::fromUtf8(BuildInfo::kLongVersion));

    QString shown;
    QString behind;
    whenMessageBoxShows([&](QMessageBox *box) {
        shown = box->text();
        behind = updateWindow::existing() ? updateWindow::existing()->StaticText1.text() : QString();
        pressButton(box, QStringLiteral("OK"));
    });
    QTest::keyClick(versionWindow, Qt::Key_Return);
    QPointer<updateWindow> window = updateWindow::existing();
    QVERIFY(window);
    QTRY_VERIFY_WITH_TIMEOUT(!window && !versionWindow, 10000);
    QCOMPARE(shown, QStringLiteral("You are using the current version. No update is available."));
    QCOMPARE(behind, QStringLiteral("This version is current."));
}

void TestUpdateGui::goToWebsiteThenCancel()
{
    server_.reply = {200, manifest("2.2.0", "Faster.", "Yes"), true};
    whenMessageBoxShows(
        [](QMessageBox *box) { pressButton(box, QStringLiteral("Go to Website")); });
    QPointer<selfTest> versionWindow = selfTest::instance();
    versionWindow->PushButton1.click();
    QPointer<updateWindow> window = updateWindow::existing();
    QVERIFY(window);
    QTRY_COMPARE_WITH_TIMEOUT(browser_.opened.size(), 1, 10000);
    QCOMPARE(browser_.opened.first(), QUrl(QString::fromUtf8(BuildInfo::kHomePage)));

    QVERIFY(window && window->isVisible());
    QVERIFY(!window->ProgressBar1.isVisible());
    QTest::mouseClick(&window->PushButton1, Qt::LeftButton);
    QTRY_VERIFY(!window && !versionWindow);
}

QTEST_MAIN(TestUpdateGui)
#include "test_update_gui.moc"
