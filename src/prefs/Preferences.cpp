#include "Preferences.h"

#include "display/ViewGeometry.h"
#include "platform/CarefulSave.h"
#include "platform/Platform.h"
#include "state/SharedState.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <limits>

namespace {
// Larger files are not preferences files; read no further than this.
constexpr qint64 kMaxFileSize = 64 * 1024;

// The field'th (from 1) comma-separated piece of text, empty when absent.
QStringView field(QStringView text, int number)
{
    int start = 0;
    for (int i = 1; i < number; ++i) {
        const qsizetype comma = text.indexOf(u',', start);
        if (comma < 0)
            return {};
        start = int(comma) + 1;
    }
    const qsizetype end = text.indexOf(u',', start);
    return text.mid(start, end < 0 ? -1 : end - start);
}

// Each cause is told once: saving on every hide must not nag. Once a save
// succeeds, a new failure is news again.
void tellSaveOutcome(const QString &path, const QString &reason, prefModule::FailureNotice notice)
{
    QSet<QString> &toldOnStderr = prefModule::gFailuresTold.onStderr;
    QSet<QString> &toldOnScreen = prefModule::gFailuresTold.onScreen;
    if (reason.isEmpty()) {
        toldOnStderr.clear();
        toldOnScreen.clear();
        return;
    }
    const QString message = saveFailureMessage(path, reason);
    if (!toldOnStderr.contains(reason)) {
        toldOnStderr.insert(reason);
        qWarning().noquote() << message;
    }
    if (notice == prefModule::FailureNotice::OnScreenToo && !toldOnScreen.contains(reason)) {
        toldOnScreen.insert(reason);
        platform().showNotice(message);
    }
}
} // namespace

int parseSettingNumber(QStringView text)
{
    text = text.trimmed();
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'-' || text.front() == u'+')) {
        negative = text.front() == u'-';
        text = text.mid(1);
    }
    qint64 value = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            break;
        value = std::min<qint64>(value * 10 + (c.unicode() - u'0'), qint64(1) << 32);
    }
    if (negative)
        value = -value;
    return int(std::clamp<qint64>(value, std::numeric_limits<int>::min(),
                                  std::numeric_limits<int>::max()));
}

QList<directiveClass> parseDirectives(const QByteArray &content)
{
    QList<directiveClass> directives;
    qsizetype start = 0;
    while (start < content.size()) {
        qsizetype end = start;
        while (end < content.size() && content.at(end) != '\n' && content.at(end) != '\r')
            ++end;
        const QString line = QString::fromUtf8(content.constData() + start, end - start);
        const bool crlf = end + 1 < content.size() && content.at(end) == '\r' &&
                          content.at(end + 1) == '\n';
        start = end + (crlf ? 2 : 1);

        if (line.isEmpty() || (line[0] != u'#' && line[0] != u'\''))
            break;
        if (line[0] == u'\'')
            continue;
        const qsizetype space = line.indexOf(u' ');
        if (space < 0)
            continue;
        directives.append({line.mid(1, space - 1).toLower(), line.mid(space + 1)});
    }
    return directives;
}

void applyDirectives(const QList<directiveClass> &directives)
{
    using namespace prefModule;
    for (const directiveClass &directive : directives) {
        const QStringView text = directive.text;
        if (directive.name == u"window2position") {
            Window2Top = parseSettingNumber(field(text, 1));
            Window2Left = parseSettingNumber(field(text, 2));
        } else if (directive.name == u"wposition") {
            wTop = parseSettingNumber(field(text, 1));
            wLeft = parseSettingNumber(field(text, 2));
        } else if (directive.name == u"wsize") {
            wHeight = parseSettingNumber(field(text, 1));
            wWidth = parseSettingNumber(field(text, 2));
        } else if (directive.name == u"mag") {
            Mag = parseSettingNumber(text);
        }
    }
}

void applyDefaultSettings()
{
    using namespace prefModule;
    Window2Top = kControlPanelFirstPlace.y();
    Window2Left = kControlPanelFirstPlace.x();
    wTop = kDisplayWindowFirstPlace.y();
    wLeft = kDisplayWindowFirstPlace.x();
    wHeight = kDisplayWindowHeight;
    wWidth = kDisplayWindowWidth;
    Mag = kDefaultMagnification;
}

void repairUnusableSettings()
{
    using namespace prefModule;
    Mag = usableMagnification(Mag);
    wWidth = std::clamp(wWidth, kDisplayWindowWidth, kLargestWindowSide);
    wHeight = std::clamp(wHeight, kDisplayWindowHeight, kLargestWindowSide);
}

QByteArray formatSettings(QPoint panelTopLeft)
{
    using namespace prefModule;
    return QStringLiteral("#Window2Position %1,%2\n#wPosition %3,%4\n#wSize %5,%6\n#Mag %7\n")
        .arg(panelTopLeft.y())
        .arg(panelTopLeft.x())
        .arg(wTop)
        .arg(wLeft)
        .arg(wHeight)
        .arg(wWidth)
        .arg(Mag)
        .toLatin1();
}

QString preferencesFilePath()
{
    // A relative XDG_CONFIG_HOME is invalid and must be ignored, as if unset.
    const QByteArray configured = qgetenv("XDG_CONFIG_HOME");
    const QString folder = !configured.isEmpty() && !QDir::isAbsolutePath(QFile::decodeName(configured))
                               ? QDir::home().filePath(QStringLiteral(".config"))
                               : QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (folder.isEmpty())
        return {};
    return QDir(folder).filePath(QStringLiteral("glintwell.txt"));
}

QString saveFailureMessage(const QString &path, const QString &reason)
{
    return QStringLiteral("Your settings could not be saved in %1: %2. The magnification and "
                          "the window places of this session will not be kept.")
        .arg(QDir::toNativeSeparators(path), reason);
}

bool prefModule::extractDirectives(const QString &path)
{
    if (path.isEmpty())
        return false;
    // A FIFO or a device would block the open or never end: only a regular
    // file is a preferences file.
    if (!QFileInfo(path).isFile())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    gDirectives.append(parseDirectives(file.read(kMaxFileSize)));
    return true;
}

void prefModule::getPlist()
{
    if (!extractDirectives(preferencesFilePath())) {
        applyDefaultSettings();
        return;
    }
    applyDirectives(gDirectives);
    repairUnusableSettings();
}

void prefModule::savePlist(FailureNotice notice)
{
    const QString path = preferencesFilePath();
    if (path.isEmpty())
        return;
    // The Control Panel records its own moves, as the Display Window does.
    const QString reason = replaceFileCarefully(
        path, formatSettings(QPoint(prefModule::Window2Left, prefModule::Window2Top)));
    tellSaveOutcome(path, reason, notice);
}
