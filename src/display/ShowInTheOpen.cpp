/*
 * Places a secondary window wholly on the screen nearest the stored Window2 place, clear of a
 * visible Display Window where possible, then shows, raises and activates it; showInTheOpen does
 * the placing only on a window's first call, remembered in a dynamic property.
 */
#include "ShowInTheOpen.h"

#include "Window1.h"
#include "platform/Platform.h"
#include "platform/WindowPlacement.h"
#include "state/SharedState.h"

#include <QVariant>
#include <QWidget>

namespace {
void bringToFront(QWidget *window)
{
    window->show();
    window->raise();
    window->activateWindow();
}
} // namespace

void showInTheOpenAt(QWidget *window, QPoint preferred)
{
    const QList<QRect> screens = platform().screenGeometries();
    const QRect screen =
        screenNear(screens, QPoint(prefModule::Window2Left, prefModule::Window2Top));
    const QRect avoid = Module1::w && Module1::w->isVisible() ? Module1::w->frameGeometry() : QRect();
    // The title bar and borders count: a window is in the open as a whole.
    const QRect frame = window->frameGeometry();
    // The gaps between frame and content, so that the whole frame is placed and the content's
    // geometry is then set from where the frame goes.
    const QMargins decoration(window->geometry().left() - frame.left(),
                              window->geometry().top() - frame.top(),
                              frame.right() - window->geometry().right(),
                              frame.bottom() - window->geometry().bottom());
    const QPoint frameAt = placeInTheOpen(frame.size(), preferred, screen, avoid);
    window->setGeometry(QRect(frameAt + QPoint(decoration.left(), decoration.top()), window->size()));
    bringToFront(window);
}

void showInTheOpen(QWidget *window)
{
    static constexpr char kPlaced[] = "glintwellPlacedInTheOpen";
    // Later calls leave the window where it is, even after it was moved by hand.
    if (window->property(kPlaced).toBool()) {
        bringToFront(window);
        return;
    }
    window->setProperty(kPlaced, true);
    showInTheOpenAt(window, kWindowsFirstPlace);
}
