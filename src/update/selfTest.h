#pragma once

#include <QLabel>
#include <QMainWindow>
#include <QPushButton>

// The version window: the running version and a button that starts the
// update check, under the application's menu bar. At most one exists.
class selfTest : public QMainWindow {
    Q_OBJECT
public:
    // The open window, created and shown when there is none.
    static selfTest *instance();
    // The open window, or null; never creates one.
    static selfTest *current();

    // In the content area below the menu bar.
    QLabel StaticText1;
    QLabel StaticText2;
    QPushButton PushButton1;

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    selfTest();
    ~selfTest() override;

    void StaticText2_Open();
    void PushButton1_Action();
};
