#pragma once

#include "HttpClient.h"
#include "platform/SingleWindow.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>
#include <QWidget>

// The update window: fetches the manifest as soon as it opens, compares the
// version in it with the running one and tells the user. At most one exists,
// and creating it starts a check; whenever it closes, the version window
// closes too.
class updateWindow : public SingleWindow<updateWindow, QWidget> {
    Q_OBJECT
public:
    // Where the manifest is fetched from, and how long the whole check may
    // take from the request on; both apply to windows created afterwards.
    // The defaults are the build's GLINTWELL_UPDATE_URL and 20 s; tests
    // point them at their own server.
    static void setManifestUrl(const QUrl &url);
    static void setDeadline(int milliseconds);

    // When true, a check that finds the program current ends without a
    // message.
    bool automaticCheck = false;

    QLabel StaticText1{this};
    QProgressBar ProgressBar1{this};
    QPushButton PushButton1{this};
    HttpClient hp{this};

    // Shows the new-version dialog and acts on the answer.
    void askUpgrade(const QString &newVersion, const QString &description,
                    const QString &downloadAddress, bool isFree);

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    friend SingleWindow<updateWindow, QWidget>;
    updateWindow();

    void Event_Open();
    void Event_Close();
    void hp_PageReceived(int httpStatus, const QString &content);
    void hp_Error(int code);
    void PushButton1_Action();

    bool closed_ = false;
};
