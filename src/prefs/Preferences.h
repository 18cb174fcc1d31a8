#pragma once

#include <QByteArray>
#include <QList>
#include <QPoint>
#include <QSet>
#include <QString>

// One directive line of the preferences file: "#name text".
struct directiveClass {
    QString name; // folded to lower case
    QString text; // everything after the first space, as it stands
};

// The preferences file, "glintwell.txt" directly inside the XDG config folder.
namespace prefModule {
inline QList<directiveClass> gDirectives;
// The causes of failed saves the user has been told of, by reason.
struct FailuresTold {
    QSet<QString> onStderr;
    QSet<QString> onScreen;
};
inline FailuresTold gFailuresTold;

// Appends the directives of the file at path to gDirectives. False when the
// path is empty or the file cannot be opened for reading.
bool extractDirectives(const QString &path);
// Loads the file into the settings store, or the defaults when there is none.
void getPlist();
// Where a failed save is told, besides stderr, which is always told.
enum class FailureNotice {
    StderrOnly,  // the program is quitting, by any road, or the session ends
    OnScreenToo, // a window stays up: a notice that holds nothing up
};
// Replaces the file with the current settings. A failure leaves the old
// file whole and is told once per cause until a save succeeds again.
void savePlist(FailureNotice notice = FailureNotice::StderrOnly);
} // namespace prefModule

// Where the windows open on a first run (left, top).
inline constexpr QPoint kDisplayWindowFirstPlace(180, 50);
inline constexpr QPoint kControlPanelFirstPlace(10, 55);

// The plain parts of the reader and writer.

// The directives of a file's content, up to its first line that is neither
// a directive nor a comment. LF, CR and CR LF all end a line.
QList<directiveClass> parseDirectives(const QByteArray &content);
// Applies directives to the settings store, later ones overriding earlier.
void applyDirectives(const QList<directiveClass> &directives);
// Sets the values a run starts with when there is no file.
void applyDefaultSettings();
// Replaces values that no window can use: a magnification below 1 or beyond
// the largest, and window sizes outside what the Display Window allows.
void repairUnusableSettings();
// The file's four lines for the Control Panel at panelTopLeft and the store.
QByteArray formatSettings(QPoint panelTopLeft);
// A decimal integer field: surrounding blanks, a sign and trailing text are
// allowed; no digits give 0; beyond 32 bits it saturates.
int parseSettingNumber(QStringView text);

// The path of the preferences file; empty when there is no config folder.
QString preferencesFilePath();
// What the user is told when the settings could not be saved.
QString saveFailureMessage(const QString &path, const QString &reason);
