#pragma once

#include <QLabel>
#include <QPushButton>
#include <QWidget>

// The version window: the running version and a button that starts the
// update check. At most one exists.
class selfTest : public QWidget {
    Q_OBJECT
public:
    // The open window, created and shown when there is none.
    static selfTest *instance();
    // The open window, or null; never creates one.
    static selfTest *current();

    QLabel StaticText1{this};
    QLabel StaticText2{this};
    QPushButton PushButton1{this};

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    selfTest();
    ~selfTest() override;

    void StaticText2_Open();
    void PushButton1_Action();
};
