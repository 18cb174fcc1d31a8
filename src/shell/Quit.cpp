#include "Quit.h"

#include "panel/Window2.h"

#include <QCoreApplication>

void quitGlintwell()
{
    if (Window2 *panel = Window2::existing())
        panel->close();
    else
        QCoreApplication::exit(0);
}
