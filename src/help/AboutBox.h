#pragma once

#include "platform/SingleWindow.h"

class QLabel;
class QPushButton;

// The About box: the program's name, its version and the credits, with
// links to mail the author and to visit the web site. At most one exists.
class AboutBox : public SingleWindow<AboutBox> {
    Q_OBJECT
public:
    QPushButton *PushButton1;
    QPushButton *PushButton2;
    QLabel *StaticText2;
    QLabel *StaticText1;
    QLabel *StaticText3;
    QLabel *StaticText4;

    void PushButton1_Action();
    void PushButton2_Action();

private:
    friend SingleWindow<AboutBox>;
    AboutBox();
    void StaticText4_Open();
};
