// The version window and the update window against a real HTTP server on
// 127.0.0.1, with the dialogs answered by the scripted platform.

#include "display/Window1.h"
#include "state/BuildInfo.h"
#include "state/SharedState.h"
#include "support/FakePlatform.h"
#include "support/Tools.h"
#include "unit/test_update_server.h"
#include "update/HttpClient.h"
#include "update/UpdateManifest.h"
#include "update/selfTest.h"
#include "update/updateWindow.h"

#include <QApplication>
#include <QMenuBar>
#include <QNetworkProxy>
#include <QPointer>
#include <QTest>

#include <memory>

#include <sys/resource.h>

namespace {
// The label the update window shows while it checks. The tests also expect it to stay in place
// while the new-version dialog is up and after Go to Website.
const QString kChecking = QStringLiteral("Checking for update...");
// Addresses come from the build's settings. The tests compare every opened URL against these to
// show that no address from a reply is ever opened.
const QUrl kDownloadPage(QString::fromUtf8(BuildInfo::kDownloadPage));
const QUrl kHomePage(QString::fromUtf8(BuildInfo::kHomePage));
// The deadline for a whole check, in milliseconds. Rows that expect a timeout lower it to 1000 so
// that the test ends quickly.
constexpr int kDefaultDeadlineMs = 20000;
} // namespace

// Drives the version window (selfTest) and the update window against a real ScriptedHttpServer and
// a FakePlatform. The fake platform records messages, three-button dialogs, beeps and opened URLs,
// and answers dialogs from the dialogAnswers queue. Tests set whileModal to look at or close the
// windows while a message or dialog is up.
class TestUpdateWindows : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void versionWindow();
    void versionWindowIsSingle();
    void returnStartsOneCheck();
    void current_data();
    void current();
    void automaticCheckEndsQuietly();
    void newVersion_data();
    void newVersion();
    void dialogAnswers_data();
    void dialogAnswers();
    void windowDestroyedDuringDialog_data();
    void windowDestroyedDuringDialog();
    void failures_data();
    void failures();
    void replyAtTheSizeCap();
    void emptyReplyClosesQuietly();
    void failureGivesFocusToDisplayWindow();
    void closingWhileChecking_data();
    void closingWhileChecking();
    void redirectsWithinHttpAreFollowed();
    void chunkedReplyIsRead();
    void nothingRunsAfterAnEndlessReply_data();
    void nothingRunsAfterAnEndlessReply();

private:
    // Opens the version window, presses its button and waits for the request.
    updateWindow *startCheck();
    void verifyBothClosed();

    FakePlatform *fake_ = nullptr;
    // A fresh server for each test, so the scripted reply, the request log and the connection
    // counters start empty.
    std::unique_ptr<ScriptedHttpServer> server_;
    // QPointers become null once the windows are destroyed, which is what cleanup and
    // verifyBothClosed wait for.
    QPointer<selfTest> versionWindow_;
    QPointer<updateWindow> updateWindow_;
};

void TestUpdateWindows::initTestCase()
{
    // The checks talk to 127.0.0.1 directly, whatever proxy the machine has.
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
}

void TestUpdateWindows::init()
{
    fake_ = &installFakePlatform();
    server_ = std::make_unique<ScriptedHttpServer>();
    QVERIFY(server_->listen());
    // listen() picks a free port, so each test points the update window at this test's port.
    updateWindow::setManifestUrl(server_->manifestUrl());
    // Resets the deadline, because failures sets it for each row.
    updateWindow::setDeadline(kDefaultDeadlineMs);
}

void TestUpdateWindows::cleanup()
{
    // Closes any window a test left open, and then waits for the deferred deletion before deleting
    // the display window and then the server.
    if (updateWindow *window = updateWindow::existing())
        window->close();
    if (selfTest *window = selfTest::existing())
        window->close();
    QTRY_VERIFY(!versionWindow_ && !updateWindow_);
    // Module1::w is created only by failureGivesFocusToDisplayWindow and is otherwise null.
    delete Module1::w;
    Module1::w = nullptr;
    server_.reset();
}

updateWindow *TestUpdateWindows::startCheck()
{
    // instance() opens the single version window, or returns it if it is already open. The click
    // creates the update window at once, so existing() can be read straight after it.
    versionWindow_ = selfTest::instance();
    versionWindow_->PushButton1.click();
    updateWindow_ = updateWindow::existing();
    return updateWindow_;
}

void TestUpdateWindows::verifyBothClosed()
{
    // existing() must already report nothing right after the close, even though deletion comes
    // later.
    QVERIFY(!updateWindow::existing());
    QVERIFY(!selfTest::existing());
    // Closed windows are destroyed.
    QTRY_VERIFY(!versionWindow_ && !updateWindow_);
}

void TestUpdateWindows::versionWindow()
{
    selfTest *window = selfTest::instance();
    versionWindow_ = window;
    QVERIFY(window->isVisible());
    QCOMPARE(window->windowTitle(), QStringLiteral("Self Test"));
    // Equal minimum and maximum sizes make the window fixed in size.
    QCOMPARE(window->centralWidget()->height(), 102);
    QVERIFY(window->centralWidget()->width() >= 212);
    QCOMPARE(window->width(), window->centralWidget()->width());
    QVERIFY(allMenusInSight(*window));
    QCOMPARE(window->minimumSize(), window->maximumSize());
    // The application's menu bar sits above the content.
    QVERIFY(window->findChild<QMenuBar *>(QStringLiteral("MenuBar1")));
    // QRect::bottom() is top + height - 1, so + 1 places the content on the first row below the
    // menu bar.
    QCOMPARE(window->centralWidget()->geometry().top(), window->menuBar()->geometry().bottom() + 1);
    QVERIFY(!(window->windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(window->windowFlags() & Qt::WindowMaximizeButtonHint));

    QCOMPARE(window->StaticText1.geometry(), QRect(38, 20, 61, 20));
    QCOMPARE(window->StaticText1.text(), QStringLiteral("Version:"));
    QVERIFY(window->StaticText1.font().bold());
    QVERIFY(window->StaticText1.alignment() & Qt::AlignLeft);

    QCOMPARE(window->StaticText2.geometry(), QRect(99, 20, 76, 20));
    QCOMPARE(window->StaticText2.text(), QString::fromUtf8(BuildInfo::kLongVersion));
    QVERIFY(window->StaticText2.font().bold());
    QVERIFY(window->StaticText2.alignment() & Qt::AlignRight);

    QCOMPARE(window->PushButton1.geometry(), QRect(28, 61, 157, 21));
    QCOMPARE(window->PushButton1.text(), QStringLiteral("Check for Update"));
    QVERIFY(window->PushButton1.font().bold());
    // Being the default button is what lets Return start a check in returnStartsOneCheck.
    QVERIFY(window->PushButton1.isDefault());

    // Opening the version window alone does not check.
    QVERIFY(!updateWindow::existing());
    // The request log stays empty until the button is pressed.
    QVERIFY(server_->requests.isEmpty());
}

void TestUpdateWindows::versionWindowIsSingle()
{
    versionWindow_ = selfTest::instance();
    // A second instance() call must return the same window rather than opening another.
    QCOMPARE(selfTest::instance(), versionWindow_.data());
    versionWindow_->close();
    // existing() clears as soon as the window closes, while the QPointer clears only once deletion
    // has run.
    QVERIFY(!selfTest::existing());
    QTRY_VERIFY(!versionWindow_);
    versionWindow_ = selfTest::instance();
    QVERIFY(versionWindow_->isVisible());
}

void TestUpdateWindows::returnStartsOneCheck()
{
    // A silent server keeps the window in its checking state for the rest of the test.
    server_->reply.answers = false;
    versionWindow_ = selfTest::instance();
    // Return on the version window presses its default button.
    QTest::keyClick(versionWindow_.data(), Qt::Key_Return);
    updateWindow_ = updateWindow::existing();
    QVERIFY(updateWindow_);
    QTRY_COMPARE(server_->requests.size(), 1);
    // The request line must name the manifest path from manifestUrl.
    QVERIFY(server_->requests.first().startsWith("GET /Updates/glintwell.xml HTTP/1.1\r\n"));

    // While checking.
    updateWindow *window = updateWindow_;
    QVERIFY(window->isVisible());
    QVERIFY(window->isModal());
    QVERIFY(versionWindow_->isVisible());
    QCOMPARE(window->windowTitle(), QStringLiteral("Update"));
    QCOMPARE(window->size(), QSize(300, 120));
    QCOMPARE(window->minimumSize(), window->maximumSize());
    QCOMPARE(window->StaticText1.geometry(), QRect(20, 19, 266, 20));
    QCOMPARE(window->StaticText1.text(), kChecking);
    QCOMPARE(window->StaticText1.font().family(), QStringLiteral("Arial"));
    QCOMPARE(window->StaticText1.font().pointSize(), 12);
    QCOMPARE(window->ProgressBar1.geometry(), QRect(20, 46, 260, 12));
    QVERIFY(window->ProgressBar1.isVisible());
    // With its minimum also 0, a maximum of 0 makes QProgressBar show a busy indicator instead of
    // a percentage.
    QCOMPARE(window->ProgressBar1.maximum(), 0);
    QCOMPARE(window->PushButton1.geometry(), QRect(208, 80, 72, 20));
    QCOMPARE(window->PushButton1.text(), QStringLiteral("Cancel"));
    // A check started from the button is not automatic, so its outcome is shown to the user.
    QVERIFY(!window->automaticCheck);

    // Asking again while the window is open starts no second check.
    versionWindow_->PushButton1.click();
    QCOMPARE(updateWindow::existing(), window);
    QCOMPARE(updateWindow::instance(), window);
    QCoreApplication::processEvents();
    QCOMPARE(server_->requests.size(), 1);
}

void TestUpdateWindows::current_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("2.1.0 against itself") << 200 << manifest("2.1.0", "Same", "Yes");
    // Missing fields count as 0 and fields compare as numbers, so "2.1" and "2.01.0" both equal
    // the running 2.1.0.
    QTest::newRow("2.1, missing field is 0") << 200 << manifest("2.1", "Same", "Yes");
    QTest::newRow("2.01.0, fields are numbers") << 200 << manifest("2.01.0", "", "No");
    QTest::newRow("only the first CurrentVersion counts")
        << 200
        << QByteArray("<CurrentVersion>2.1.0</CurrentVersion>\n"
                      "<CurrentVersion>2.2.0</CurrentVersion><Free>Yes</Free>");
    // Even with status 500, the version in the body decides, and 2.1.0 is current.
    QTest::newRow("error status with a manifest body") << 500 << manifest("2.1.0", "", "");
}

void TestUpdateWindows::current()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    server_->reply = {status, body, true};

    QString labelDuringMessage;
    bool barShownDuringMessage = true;
    // Records the label and the bar at the moment the message is shown, to show both are updated
    // before the modal appears.
    fake_->whileModal = [&] {
        labelDuringMessage = updateWindow_->StaticText1.text();
        barShownDuringMessage = updateWindow_->ProgressBar1.isVisible();
    };
    QVERIFY(startCheck());
    QTRY_COMPARE(fake_->messages.size(), 1);
    QCOMPARE(fake_->messages.first(),
             QStringLiteral("You are using the current version. No update is available."));
    QCOMPARE(labelDuringMessage, QStringLiteral("This version is current."));
    QVERIFY(!barShownDuringMessage);
    QVERIFY(fake_->dialogs.isEmpty());
    // A current version gives no beep; failures gives exactly one.
    QCOMPARE(fake_->beeps, 0);
    verifyBothClosed();
}

void TestUpdateWindows::automaticCheckEndsQuietly()
{
    server_->reply.body = manifest("2.1.0", "", "Yes");
    // The flag is set right after the click but before the reply is handled, so the check ends
    // without any message or dialog.
    startCheck()->automaticCheck = true;
    QTRY_VERIFY(!updateWindow::existing());
    verifyBothClosed();
    QVERIFY(fake_->messages.isEmpty());
    QVERIFY(fake_->dialogs.isEmpty());
}

void TestUpdateWindows::newVersion_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("explanation");

    const QString freeTail = QStringLiteral(
        "This is a free upgrade. Would you like to automatically download this update (using "
        "your web browser)?");
    const QString paidTail = QStringLiteral(
        "This is a paid upgrade. Would you like to automatically download the trial version "
        "(using your web browser)?");
    const QString using210 = QStringLiteral(" is now available. (You are using version 2.1.0.) ");

    // The dialog's message is built from the manifest's version and Free values, and its
    // explanation is the raw Description.
    QTest::newRow("higher, free: the worked example")
        << manifest("2.2.0", "Faster tracking.", "Yes")
        << "Version 2.2.0 is now available. (You are using version 2.1.0.) This is a free "
           "upgrade. Would you like to automatically download this update (using your web "
           "browser)?"
        << "Faster tracking.";
    // A lower version also counts as new, and Free "No" makes the upgrade paid.
    QTest::newRow("lower counts as new, paid")
        << manifest("2.0.9", "Older.", "No") << "Version 2.0.9" + using210 + paidTail
        << "Older.";
    QTest::newRow("yes in lower case is free")
        << manifest("3.0", "", "yes") << "Version 3.0" + using210 + freeTail << "";
    // An empty Free value is not yes, so the upgrade is paid.
    QTest::newRow("empty Free is paid")
        << manifest("2.1.1", "Fix.", "") << "Version 2.1.1" + using210 + paidTail << "Fix.";
    QTest::newRow("only the first CurrentVersion counts")
        << QByteArray("<CurrentVersion>2.3.0</CurrentVersion><CurrentVersion>2.1.0"
                      "</CurrentVersion><Free>Yes</Free>")
        << "Version 2.3.0" + using210 + freeTail << "";
    QTest::newRow("multi-line description kept as it is")
        << manifest("2.2.0", "New:\n  - brighter box\r\n  - faster\n\nEnjoy.", "Yes")
        << "Version 2.2.0" + using210 + freeTail << "New:\n  - brighter box\r\n  - faster\n\nEnjoy.";
    // Markup in the description reaches the dialog unchanged, as text.
    QTest::newRow("HTML in the description is text")
        << manifest("2.2.0", "<b>Big</b> &amp; <a href=\"http://evil.example/\">new</a>", "Yes")
        << "Version 2.2.0" + using210 + freeTail
        << "<b>Big</b> &amp; <a href=\"http://evil.example/\">new</a>";
    // The version string is inserted into the message exactly as received.
    QTest::newRow("HTML in the version is text")
        << manifest("2.5.0<img src=x>", "", "No")
        << "Version 2.5.0<img src=x>" + using210 + paidTail << "";
}

void TestUpdateWindows::newVersion()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    QFETCH(QString, explanation);
    server_->reply.body = body;
    // Default answers the dialog with OK.
    fake_->dialogAnswers = {DialogAnswer::Default};

    bool windowOpenDuringDialog = false;
    // During the dialog the update window must stay visible, keep its checking label and hide its
    // bar.
    fake_->whileModal = [&] {
        windowOpenDuringDialog = updateWindow_ && updateWindow_->isVisible() &&
                                 updateWindow_->StaticText1.text() == kChecking &&
                                 !updateWindow_->ProgressBar1.isVisible();
    };
    QVERIFY(startCheck());
    QTRY_COMPARE(fake_->dialogs.size(), 1);
    const ThreeButtonDialog &dialog = fake_->dialogs.first();
    QCOMPARE(dialog.title, QStringLiteral("New version available!"));
    QCOMPARE(dialog.message, message);
    QCOMPARE(dialog.explanation, explanation);
    QCOMPARE(dialog.alternateCaption, QStringLiteral("Go to Website"));
    QVERIFY(windowOpenDuringDialog);

    // OK goes to the configured download page, never to an address from the reply.
    QCOMPARE(fake_->openedUrls, QList<QUrl>{kDownloadPage});
    // A new version shows the dialog only, with no separate message.
    QVERIFY(fake_->messages.isEmpty());
    verifyBothClosed();
}

void TestUpdateWindows::dialogAnswers_data()
{
    QTest::addColumn<DialogAnswer>("answer");
    QTest::addColumn<QList<QUrl>>("opened");

    // Cancel opens nothing, and Go to Website opens the configured home page.
    QTest::newRow("Cancel") << DialogAnswer::Cancel << QList<QUrl>{};
    QTest::newRow("Go to Website") << DialogAnswer::Alternate << QList<QUrl>{kHomePage};
}

void TestUpdateWindows::dialogAnswers()
{
    QFETCH(DialogAnswer, answer);
    QFETCH(QList<QUrl>, opened);
    server_->reply.body = manifest("2.2.0", "", "Yes");
    fake_->dialogAnswers = {answer};
    QVERIFY(startCheck());
    QTRY_COMPARE(fake_->dialogs.size(), 1);
    QCOMPARE(fake_->openedUrls, opened);

    if (answer == DialogAnswer::Alternate) {
        // The window waits for its Cancel button, its bar hidden.
        QCoreApplication::processEvents();
        QCOMPARE(updateWindow::existing(), updateWindow_.data());
        QVERIFY(updateWindow_->isVisible());
        QVERIFY(!updateWindow_->ProgressBar1.isVisible());
        QCOMPARE(updateWindow_->StaticText1.text(), kChecking);
        QVERIFY(versionWindow_->isVisible());
        // Its Cancel button then closes both windows.
        updateWindow_->PushButton1.click();
    }
    verifyBothClosed();
    // No second dialog or message follows the answer.
    QCOMPARE(fake_->dialogs.size(), 1);
    QVERIFY(fake_->messages.isEmpty());
}

void TestUpdateWindows::windowDestroyedDuringDialog_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<DialogAnswer>("answer");
    QTest::addColumn<QList<QUrl>>("opened");

    // One row for each modal path: the new-version dialog answered OK or Cancel, the
    // current-version message, and the failure message that a body with no version brings.
    QTest::newRow("new version, OK")
        << manifest("2.2.0", "", "Yes") << DialogAnswer::Default << QList<QUrl>{kDownloadPage};
    QTest::newRow("new version, Cancel")
        << manifest("2.2.0", "", "Yes") << DialogAnswer::Cancel << QList<QUrl>{};
    QTest::newRow("current") << manifest("2.1.0", "", "Yes") << DialogAnswer::Cancel
                             << QList<QUrl>{};
    QTest::newRow("failure") << QByteArray("no manifest") << DialogAnswer::Cancel
                             << QList<QUrl>{};
}

// The application may close the windows while a dialog waits for the user
// (quitting, say); the answer must not touch the destroyed window.
void TestUpdateWindows::windowDestroyedDuringDialog()
{
    QFETCH(QByteArray, body);
    QFETCH(DialogAnswer, answer);
    QFETCH(QList<QUrl>, opened);
    server_->reply.body = body;
    fake_->dialogAnswers = {answer};
    fake_->whileModal = [&] {
        // Closes the update window and runs the deferred delete at once, so it is destroyed before
        // the modal returns.
        updateWindow_->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    QVERIFY(startCheck());
    // Exactly one modal is shown, either a dialog or a message.
    QTRY_COMPARE(fake_->dialogs.size() + fake_->messages.size(), 1);
    QVERIFY(!updateWindow_);
    verifyBothClosed();
    // OK still opens the download page after the window is gone.
    QCOMPARE(fake_->openedUrls, opened);
}

// QTest can keep ScriptedReply in a data column only once it is a declared metatype.
Q_DECLARE_METATYPE(ScriptedReply)

void TestUpdateWindows::failures_data()
{
    QTest::addColumn<ScriptedReply>("reply");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<int>("deadlineMs");
    QTest::addColumn<int>("code");

    // refuseConnections closes the listener before the check, so connecting fails.
    QTest::newRow("connection refused")
        << ScriptedReply{} << true << kDefaultDeadlineMs << 1;
    // The server reads the request and stays silent, so the 1000 ms deadline ends the check.
    QTest::newRow("server never answers")
        << ScriptedReply{200, {}, false} << false << 1000 << 5;
    // The description alone is kMaxReplyBytes long, so the whole body exceeds the cap.
    QTest::newRow("reply over the size cap")
        << ScriptedReply{200, manifest("2.1.0", QByteArray(HttpClient::kMaxReplyBytes, 'x'), "Yes"),
                         true}
        << false << kDefaultDeadlineMs << HttpClient::kReplyTooLargeCode;
    QTest::newRow("404 page")
        << ScriptedReply{404, "<html><body><h1>Not Found</h1></body></html>", true} << false
        << kDefaultDeadlineMs << 404;
    // A 200 reply that names no version is an error, reported with kNoVersionCode.
    QTest::newRow("reply naming no version")
        << ScriptedReply{200, "<Description>Hello</Description>", true} << false
        << kDefaultDeadlineMs << kNoVersionCode;

    // Hostile or broken servers.
    const QByteArray body = manifest("2.1.0", "", "Yes");
    // About 190 bytes at 50 ms each take over 9 s, far past the 1000 ms deadline, yet every byte
    // arrives quickly. The check can only fail in time if the deadline covers the whole check, not
    // each read.
    QTest::newRow("dripping server: one deadline for the whole check")
        << rawReply("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) +
                    "\r\n\r\n" + body, {}, 50) << false << 1000 << 5;
    // A header line of about 212 bytes repeats without end, so only the size cap can end the
    // reply.
    QTest::newRow("endless headers")
        << rawReply("HTTP/1.1 200 OK\r\n", "X-Filler: " + QByteArray(200, 'a') + "\r\n")
        << false << kDefaultDeadlineMs << HttpClient::kReplyTooLargeCode;
    // A single header line that never ends must also be stopped by the size cap.
    QTest::newRow("one endless header line")
        << rawReply("HTTP/1.1 200 OK\r\nX-Filler: ", QByteArray(200, 'a'))
        << false << kDefaultDeadlineMs << HttpClient::kReplyTooLargeCode;
    // With no length given, the body runs until the connection closes, and the endless spaces must
    // hit the cap.
    QTest::newRow("endless body without a length")
        << rawReply("HTTP/1.1 200 OK\r\n\r\n" + body, QByteArray(200, ' '))
        << false << kDefaultDeadlineMs << HttpClient::kReplyTooLargeCode;
    // A redirect away from HTTP is reported as a communication error and not followed.
    QTest::newRow("redirect to file://")
        << rawReply("HTTP/1.1 302 Found\r\nLocation: file:///etc/passwd\r\n"
                 "Content-Length: 0\r\n\r\n")
        << false << kDefaultDeadlineMs << 301;
    // The redirect points back to the same path every time, so the check must give up with an
    // error.
    QTest::newRow("redirects without end")
        << rawReply("HTTP/1.1 302 Found\r\nLocation: /Updates/glintwell.xml\r\n"
                 "Content-Length: 0\r\n\r\n")
        << false << kDefaultDeadlineMs << 10;
    // 4 + 16 bytes match the Content-Length of 20, so only the content itself is bad.
    QTest::newRow("corrupt gzip body")
        << rawReply("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 20\r\n"
                 "\r\n\x1f\x8b\x08\x01" "garbagegarbage12")
        << false << kDefaultDeadlineMs << 399;
    // "zz" is not a hexadecimal chunk size.
    QTest::newRow("bad chunk size")
        << rawReply("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                 "zz\r\n" + body + "\r\n0\r\n\r\n")
        << false << kDefaultDeadlineMs << 399;
    // The header promises 900 bytes, but only the roughly 150-byte manifest is sent before the
    // server closes.
    QTest::newRow("closed in the middle of the body")
        << rawReply("HTTP/1.1 200 OK\r\nContent-Length: 900\r\n\r\n" + body)
        << false << kDefaultDeadlineMs << 2;
}

void TestUpdateWindows::failures()
{
    QFETCH(ScriptedReply, reply);
    QFETCH(bool, refused);
    QFETCH(int, deadlineMs);
    QFETCH(int, code);
    server_->reply = reply;
    // Refusal must happen before startCheck so that the first connection attempt already fails.
    if (refused)
        server_->refuseConnections();
    updateWindow::setDeadline(deadlineMs);

    int beepsBeforeMessage = -1;
    // Records the beep count when the message appears, to show the beep comes first.
    fake_->whileModal = [&] { beepsBeforeMessage = fake_->beeps; };
    QVERIFY(startCheck());
    QTRY_COMPARE(fake_->messages.size(), 1);
    QCOMPARE(fake_->messages.first(),
             QStringLiteral("There was a communication error with the website. Please try again "
                            "later. (Code: %1)")
                 .arg(code));
    // Exactly one beep, sounded before the message.
    QCOMPARE(beepsBeforeMessage, 1);
    QCOMPARE(fake_->beeps, 1);
    QVERIFY(fake_->dialogs.isEmpty());
    verifyBothClosed();
}

void TestUpdateWindows::replyAtTheSizeCap()
{
    QByteArray body = manifest("2.1.0", "", "Yes");
    // Pads the body with spaces to exactly kMaxReplyBytes. A body of that size must still be read
    // as a current manifest.
    body.append(HttpClient::kMaxReplyBytes - body.size(), ' ');
    server_->reply.body = body;
    QVERIFY(startCheck());
    QTRY_COMPARE(fake_->messages.size(), 1);
    QCOMPARE(fake_->messages.first(), QString::fromUtf8(kCurrentVersionMessage));
    verifyBothClosed();
}

void TestUpdateWindows::emptyReplyClosesQuietly()
{
    // The default reply is a 200 with an empty body, which ends the check without any message,
    // unlike a non-empty body that names no version.
    QVERIFY(startCheck());
    QTRY_VERIFY(!updateWindow::existing());
    verifyBothClosed();
    QCOMPARE(server_->requests.size(), 1);
    QVERIFY(fake_->messages.isEmpty());
    QVERIFY(fake_->dialogs.isEmpty());
    QCOMPARE(fake_->beeps, 0);
}

void TestUpdateWindows::failureGivesFocusToDisplayWindow()
{
    // A display window stands open so that focus has somewhere to return after the failure
    // message.
    Module1::w = new Window1;
    Module1::w->show();
    server_->refuseConnections();
    QVERIFY(startCheck());
    QTRY_COMPARE(fake_->messages.size(), 1);
    verifyBothClosed();
    // Focus changes arrive through events, so the test waits for them.
    QTRY_COMPARE(QGuiApplication::focusWindow(), Module1::w);
}

void TestUpdateWindows::closingWhileChecking_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Cancel button") << "cancel";
    QTest::newRow("Escape") << "escape";
    QTest::newRow("Return") << "return";
    QTest::newRow("Enter") << "enter";
    QTest::newRow("close box") << "close";
}

void TestUpdateWindows::closingWhileChecking()
{
    QFETCH(QString, how);
    // A silent server keeps the check pending, so that every way of closing hits an open request.
    server_->reply.answers = false;
    updateWindow *window = startCheck();
    QVERIFY(window);
    // Waits until the request reaches the server, so that there is a connection to abandon.
    QTRY_COMPARE(server_->requests.size(), 1);

    if (how == QLatin1String("cancel"))
        QTest::mouseClick(&window->PushButton1, Qt::LeftButton);
    else if (how == QLatin1String("escape"))
        QTest::keyClick(window, Qt::Key_Escape);
    else if (how == QLatin1String("return"))
        QTest::keyClick(window, Qt::Key_Return);
    else if (how == QLatin1String("enter"))
        QTest::keyClick(window, Qt::Key_Enter);
    else
        window->close();

    verifyBothClosed();
    // The request is abandoned, so no reply can be shown later.
    QTRY_COMPARE(server_->droppedByClient, 1);
    QVERIFY(fake_->messages.isEmpty());
    QVERIFY(fake_->dialogs.isEmpty());
    QCOMPARE(fake_->beeps, 0);
}

void TestUpdateWindows::redirectsWithinHttpAreFollowed()
{
    // The first two requests get a relative 301 and an absolute 307 with a query, and the third
    // gets the default reply.
    server_->nextReplies = {
        rawReply("HTTP/1.1 301 Moved\r\nLocation: /moved/glintwell.xml\r\n"
                 "Content-Length: 0\r\n\r\n"),
        rawReply("HTTP/1.1 307 Moved\r\nLocation: " + server_->manifestUrl().toEncoded() +
                 "?again\r\n\r\n")};
    server_->reply.body = manifest("2.1.0", "", "Yes");
    QVERIFY(startCheck());
    QTRY_COMPARE(fake_->messages.size(), 1);
    QCOMPARE(fake_->messages.first(), QString::fromUtf8(kCurrentVersionMessage));
    // The original request plus one request for each redirect.
    QCOMPARE(server_->requests.size(), 3);
    QVERIFY(server_->requests[1].startsWith("GET /moved/glintwell.xml HTTP/1.1\r\n"));
    QVERIFY(server_->requests[2].startsWith("GET /Updates/glintwell.xml?again HTTP/1.1\r\n"));
    verifyBothClosed();
}

void TestUpdateWindows::chunkedReplyIsRead()
{
    const QByteArray body = manifest("2.2.0", "Chunked.", "Yes");
    // The first chunk's size is written as "a" (10), and the second as "92" (156 - 10 = 146) with
    // an extension, ";ext=1", that must be skipped.
    server_->reply.raw = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" +
                         QByteArray::number(10, 16) + "\r\n" + body.left(10) + "\r\n" +
                         QByteArray::number(body.size() - 10, 16) + ";ext=1\r\n" +
                         body.mid(10) + "\r\n0\r\n\r\n";
    QVERIFY(startCheck());
    QTRY_COMPARE(fake_->dialogs.size() + fake_->messages.size(), 1);
    // No message means the chunked body was read without error and decoded into the dialog.
    QCOMPARE(fake_->messages, QStringList());
    QCOMPARE(fake_->dialogs.first().explanation, QStringLiteral("Chunked."));
    verifyBothClosed();
}

namespace {
// User plus system CPU time of the whole process, in seconds, from getrusage.
double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}
} // namespace

void TestUpdateWindows::nothingRunsAfterAnEndlessReply_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("the cap ends it") << "cap";
    QTest::newRow("Cancel ends it") << "cancel";
}

// A server that never stops talking: once the window is closed, the
// connection is gone and the program is idle again.
void TestUpdateWindows::nothingRunsAfterAnEndlessReply()
{
    QFETCH(QString, how);
    // Each flood line is about 1012 bytes and is sent as fast as the socket drains, so the size
    // cap ends it.
    if (how == QLatin1String("cap"))
        server_->reply = rawReply("HTTP/1.1 200 OK\r\n", "X-Filler: " + QByteArray(1000, 'a') + "\r\n");
    else // slow enough to stay below the caps until Cancel
        server_->reply = rawReply("HTTP/1.1 200 OK\r\n", "X-Filler: a\r\n", 1);
    QVERIFY(startCheck());
    // Waits until the server has the connection, so that closing it can be seen later.
    QTRY_COMPARE(server_->openConnections, 1);
    if (how == QLatin1String("cap")) {
        QTRY_COMPARE(fake_->messages.size(), 1);
        QVERIFY(fake_->messages.first().endsWith(
            QStringLiteral("(Code: %1)").arg(HttpClient::kReplyTooLargeCode)));
    } else {
        // Lets part of the endless header arrive before Cancel.
        QTest::qWait(300);
        updateWindow_->PushButton1.click();
        QVERIFY(fake_->messages.isEmpty());
    }
    verifyBothClosed();
    // The server must see the connection closed from the client side.
    QTRY_COMPARE(server_->openConnections, 0);

    // Measures CPU over an idle second; under 0.05 s means no timer, socket or read loop is still
    // running.
    const double before = processCpuSeconds();
    QTest::qWait(1000);
    const double used = processCpuSeconds() - before;
    QVERIFY2(used < 0.05, qPrintable(QStringLiteral("%1 s of CPU in the second after").arg(used)));
}

QTEST_MAIN(TestUpdateWindows)
#include "test_update_windows.moc"
