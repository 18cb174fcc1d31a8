#include "updateWindow.h"

#include "UpdateManifest.h"
#include "display/Window1.h"
#include "platform/FixedControls.h"
#include "platform/Platform.h"
#include "selfTest.h"
#include "state/BuildInfo.h"
#include "state/SharedState.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPointer>

namespace {
QUrl &manifestUrl()
{
    static QUrl url(QString::fromUtf8(BuildInfo::kUpdateUrl));
    return url;
}

int deadlineMs = 20000; // for the whole check, whatever the server does

void closeVersionWindow()
{
    if (selfTest *versionWindow = selfTest::existing())
        versionWindow->close();
}
} // namespace

void updateWindow::setManifestUrl(const QUrl &url)
{
    manifestUrl() = url;
}

void updateWindow::setDeadline(int milliseconds)
{
    deadlineMs = milliseconds;
}

updateWindow::updateWindow()
{
    setWindowTitle(QStringLiteral("Update"));
    // A movable modal window with close and minimise boxes.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
    setWindowModality(Qt::ApplicationModal);
    setFixedSize(300, 120);

    setUpLabel(StaticText1, QRect(20, 19, 266, 20), QFont(QStringLiteral("Arial"), 12),
               Qt::AlignLeft);
    StaticText1.setText(QStringLiteral("Checking for update..."));

    ProgressBar1.setGeometry(20, 46, 260, 12);
    ProgressBar1.setRange(0, 100);
    ProgressBar1.setValue(0);
    ProgressBar1.setTextVisible(false);

    PushButton1.setGeometry(208, 80, 72, 20);
    PushButton1.setText(QStringLiteral("Cancel"));
    PushButton1.setDefault(true);
    connect(&PushButton1, &QPushButton::clicked, this, &updateWindow::PushButton1_Action);

    connect(&hp, &HttpClient::pageReceived, this, &updateWindow::hp_PageReceived);
    connect(&hp, &HttpClient::error, this, &updateWindow::hp_Error);
    Event_Open();
}

void updateWindow::Event_Open()
{
    ProgressBar1.setMaximum(0); // indeterminate: a busy bar
    hp.get(manifestUrl(), deadlineMs);
}

void updateWindow::hp_PageReceived(int httpStatus, const QString &content)
{
    if (content.isEmpty()) {
        close();
        return;
    }
    const QString version = returnValue(content, QStringLiteral("CurrentVersion"));
    const QString description = returnValue(content, QStringLiteral("Description"));
    const bool isFree = isFreeUpgrade(returnValue(content, QStringLiteral("Free")));
    // An error page or a wrong file names no version; offering "Version  is
    // now available" for it would be wrong.
    if (!hasVersionNumber(version)) {
        hp_Error(noVersionCode(httpStatus));
        return;
    }
    ProgressBar1.hide();

    if (!isCurrentVersion(version, BuildInfo::kMajor, BuildInfo::kMinor, BuildInfo::kPatch)) {
        // The manifest names no download address; OK goes to the configured page.
        askUpgrade(version, description, QString::fromUtf8(BuildInfo::kDownloadPage), isFree);
        return;
    }
    StaticText1.setText(QStringLiteral("This version is current."));
    StaticText1.repaint(); // shows behind the message box
    const QPointer<updateWindow> self(this);
    if (!automaticCheck)
        platform().showMessage(QString::fromUtf8(kCurrentVersionMessage));
    if (self)
        close();
}

void updateWindow::hp_Error(int code)
{
    platform().beep();
    const QPointer<updateWindow> self(this);
    platform().showMessage(communicationErrorMessage(code));
    if (self)
        close();
    if (Module1::w)
        Module1::w->requestActivate();
}

void updateWindow::askUpgrade(const QString &newVersion, const QString &description,
                              const QString &downloadAddress, bool isFree)
{
    const ThreeButtonDialog dialog{
        QStringLiteral("New version available!"),
        upgradeMessage(newVersion, QString::fromUtf8(BuildInfo::kShortVersion), isFree),
        description, QStringLiteral("Go to Website")};
    // The window may be closed while the dialog is up (the application quits).
    const QPointer<updateWindow> self(this);
    switch (platform().askThreeButtons(dialog)) {
    case DialogAnswer::Default:
        platform().openUrl(QUrl(downloadAddress));
        if (self)
            close();
        break;
    case DialogAnswer::Cancel:
        if (self)
            close();
        break;
    case DialogAnswer::Alternate:
        platform().openUrl(QUrl(QString::fromUtf8(BuildInfo::kHomePage)));
        break;
    }
}

void updateWindow::PushButton1_Action()
{
    closeVersionWindow();
    close();
}

void updateWindow::Event_Close()
{
    closeVersionWindow();
}

void updateWindow::closeEvent(QCloseEvent *event)
{
    event->accept();
    // Qt sends a second close event to a window that is already hidden.
    if (closed_)
        return;
    closed_ = true;
    release();
    hp.abort(); // a late reply must not be acted on
    Event_Close();
}

void updateWindow::keyPressEvent(QKeyEvent *event)
{
    // Cancel is both the default and the cancel button.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        PushButton1.click();
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}
