#pragma once

#include <QString>
#include <QStringList>

// Runs an outside tool (xdotool, xprop, pdftotext...) to its end and returns
// what it printed on standard output; empty if it could not run or failed.
QString runTool(const QString &program, const QStringList &arguments, int timeoutMs = 15000);
