#include "UpdateManifest.h"

#include <QStringList>

#include <algorithm>
#include <limits>

QString startTag(const QString &name)
{
    return QLatin1Char('<') + name + QLatin1Char('>');
}

QString endTag(const QString &name)
{
    return QLatin1String("</") + name + QLatin1Char('>');
}

QString returnValue(const QString &content, const QString &name)
{
    const QString start = startTag(name);
    const qsizetype startAt = content.indexOf(start);
    if (startAt < 0)
        return {};
    const qsizetype valueAt = startAt + start.size();
    const qsizetype endAt = content.indexOf(endTag(name), valueAt);
    if (endAt < 0)
        return {};
    return content.mid(valueAt, endAt - valueAt);
}

namespace {
qsizetype firstNonSpace(const QString &text)
{
    qsizetype at = 0;
    while (at < text.size() && text.at(at).isSpace())
        ++at;
    return at;
}

bool isDecimalDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}
} // namespace

int versionField(const QString &field)
{
    constexpr qint64 kLargest = std::numeric_limits<int>::max();
    qint64 value = 0;
    for (qsizetype at = firstNonSpace(field); at < field.size() && isDecimalDigit(field.at(at));
         ++at)
        value = std::min(value * 10 + (field.at(at).unicode() - '0'), kLargest);
    return static_cast<int>(value);
}

bool hasVersionNumber(const QString &version)
{
    const qsizetype at = firstNonSpace(version);
    return at < version.size() && isDecimalDigit(version.at(at));
}

bool isCurrentVersion(const QString &version, int major, int minor, int patch)
{
    const QStringList fields = version.split(QLatin1Char('.'));
    const auto field = [&](int index) {
        return index < fields.size() ? versionField(fields.at(index)) : 0;
    };
    return field(0) == major && field(1) == minor && field(2) == patch;
}

bool isFreeUpgrade(const QString &freeValue)
{
    return freeValue.compare(QLatin1String("Yes"), Qt::CaseInsensitive) == 0;
}

QString upgradeMessage(const QString &newVersion, const QString &runningVersion, bool isFree)
{
    return QLatin1String("Version ") + newVersion + QLatin1String(" is now available. ") +
           QLatin1String("(You are using version ") + runningVersion + QLatin1String(".) ") +
           QLatin1String(isFree ? "This is a free upgrade. " : "This is a paid upgrade. ") +
           QLatin1String("Would you like to automatically download ") +
           QLatin1String(isFree ? "this update (using your web browser)?"
                                : "the trial version (using your web browser)?");
}

QString communicationErrorMessage(int code)
{
    return QLatin1String("There was a communication error ") +
           QLatin1String("with the website. Please try ") + QLatin1String("again later. (Code: ") +
           QString::number(code) + QLatin1Char(')');
}

int noVersionCode(int httpStatus)
{
    return httpStatus >= 300 && httpStatus <= 999 ? httpStatus : kNoVersionCode;
}
