#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class Platform;
class QMainWindow;

// Runs an outside tool (xdotool, xprop, pdftotext...) to its end and returns
// what it printed on standard output; empty if it could not run or failed.
QString runTool(const QString &program, const QStringList &arguments, int timeoutMs = 15000);

// Installs the real X11 platform for a test on the X server of DISPLAY;
// returns why it cannot, or an empty text.
QString installX11Platform();

// Makes instance the platform in use until the next call or until the
// test's QApplication goes, and wires the windows to the menu bar and Quit.
void installTestPlatform(std::unique_ptr<Platform> instance);

// Every top-level menu's title lies wholly inside the window's menu bar, so
// none hides behind the bar's overflow button.
bool allMenusInSight(const QMainWindow &window);
