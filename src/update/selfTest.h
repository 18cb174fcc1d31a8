#pragma once

#include <QLabel>
#include "platform/SingleWindow.h"

#include <QPushButton>

// The version window: the running version and a button that starts the
// update check, under the application's menu bar. At most one exists.
class selfTest : public SingleWindow<selfTest> {
    Q_OBJECT
public:
    // In the content area below the menu bar.
    QLabel StaticText1;
    QLabel StaticText2;
    QPushButton PushButton1;

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    friend SingleWindow<selfTest>;
    selfTest();

    void StaticText2_Open();
    void PushButton1_Action();
};
