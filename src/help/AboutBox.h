#pragma once

#include <QMainWindow>

class QLabel;
class QPushButton;

// The About box: the program's name, its version and the credits, with
// links to mail the author and to visit the web site. At most one exists.
class AboutBox : public QMainWindow {
    Q_OBJECT
public:
    // The one About box, created and shown on first use.
    static AboutBox *instance();
    // The About box if one is open, else null.
    static AboutBox *existing();
    ~AboutBox() override;

    QPushButton *PushButton1;
    QPushButton *PushButton2;
    QLabel *StaticText2;
    QLabel *StaticText1;
    QLabel *StaticText3;
    QLabel *StaticText4;

    void PushButton1_Action();
    void PushButton2_Action();

private:
    AboutBox();
    void StaticText4_Open();
};
