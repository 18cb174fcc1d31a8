#pragma once

#include <QString>

class QDateTime;
class QLocale;

// Print Help: prints the Help window's text, as it stands, with a footer of
// page number and time stamp on every page, then closes the Help window.
// The one routine behind the Print Help items of every menu bar.
void printHelp();

// The footer's time stamp: the time in the locale's short format, ", ", then
// the date in its short format.
QString printTimeStamp(const QDateTime &now, const QLocale &locale);
