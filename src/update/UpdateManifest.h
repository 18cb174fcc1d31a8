#pragma once

#include <QString>

// The update manifest and the texts of the check, as plain functions.
//
// The manifest is not parsed as XML: an element is the text between the first
// "<Name>" and the next "</Name>" after it, unchanged (no entities decoded, no
// white space trimmed). Tags are matched with regard to letter case.

QString startTag(const QString &name);
QString endTag(const QString &name);
// The value of the first element of that name; empty when its start tag or
// the end tag after it is missing.
QString returnValue(const QString &content, const QString &name);

// A version field as a number: the decimal digits at its start, after any
// leading white space; 0 when there are none. Text after the digits is
// ignored, and numbers too large for an int saturate.
int versionField(const QString &field);

// Whether a CurrentVersion value names a version at all: its first field
// starts with a digit. A reply without one (an error page, a wrong file)
// cannot be compared with the running version.
bool hasVersionNumber(const QString &version);

// Fields 1 to 3 of the dotted version, compared as numbers with the running
// version; missing fields count as 0. Any difference means "not current":
// versions have no order here.
bool isCurrentVersion(const QString &version, int major, int minor, int patch);

// The Free element's value "Yes", letter case ignored.
bool isFreeUpgrade(const QString &freeValue);

// The new-version dialog's main message.
QString upgradeMessage(const QString &newVersion, const QString &runningVersion, bool isFree);

// The message box text for a failed exchange with the web server.
QString communicationErrorMessage(int code);

// The code reported for a reply that holds no version: its HTTP status when
// that is an error status (a 404 page, say), else kNoVersionCode.
inline constexpr int kNoVersionCode = 1001;
int noVersionCode(int httpStatus);

inline constexpr const char *kCurrentVersionMessage =
    "You are using the current version. No update is available.";
