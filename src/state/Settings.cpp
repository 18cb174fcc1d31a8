#include "Settings.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

#include <cmath>

namespace {
// A positive finite number, or 0 for anything else (missing, text, negative).
double positive(const QSettings &settings, const QString &key)
{
    bool ok = false;
    const double value = settings.value(key).toDouble(&ok);
    return ok && std::isfinite(value) && value > 0 ? value : 0;
}
} // namespace

QString settingsFilePath()
{
    // The XDG config folder, where the preferences file lies too.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (folder.isEmpty())
        return {};
    return QDir(folder).filePath(QStringLiteral("glintwell.ini"));
}

Optics readOptics()
{
    const QString path = settingsFilePath();
    if (path.isEmpty())
        return {};
    QSettings settings(path, QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("optics"));
    Optics optics;
    optics.apertureMm = positive(settings, QStringLiteral("aperture"));
    optics.focalLengthMm = positive(settings, QStringLiteral("focal_length"));
    optics.pixelSizeUm = positive(settings, QStringLiteral("pixel_size"));
    return optics;
}

void writeOptics(const Optics &optics)
{
    const QString path = settingsFilePath();
    if (path.isEmpty())
        return;
    QSettings settings(path, QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("optics"));
    settings.setValue(QStringLiteral("aperture"), optics.apertureMm);
    settings.setValue(QStringLiteral("focal_length"), optics.focalLengthMm);
    settings.setValue(QStringLiteral("pixel_size"), optics.pixelSizeUm);
    settings.endGroup();
    settings.sync();
    if (settings.status() != QSettings::NoError)
        qWarning("glintwell: could not save the optics in %s", qPrintable(path));
}

bool readBahtinovMode()
{
    const QString path = settingsFilePath();
    if (path.isEmpty())
        return false;
    return QSettings(path, QSettings::IniFormat).value(QStringLiteral("focus/mode")).toString() ==
           QLatin1String("bahtinov");
}

void writeBahtinovMode(bool on)
{
    const QString path = settingsFilePath();
    if (path.isEmpty())
        return;
    QSettings settings(path, QSettings::IniFormat);
    settings.setValue(QStringLiteral("focus/mode"), on ? QStringLiteral("bahtinov") : QStringLiteral("star"));
    settings.sync();
    if (settings.status() != QSettings::NoError)
        qWarning("glintwell: could not save the Focus Meter's mode in %s", qPrintable(path));
}

bool readPreciseTracking()
{
    const QString path = settingsFilePath();
    if (path.isEmpty())
        return false;
    return QSettings(path, QSettings::IniFormat).value(QStringLiteral("tracking/precise"), false).toBool();
}

void writePreciseTracking(bool on)
{
    const QString path = settingsFilePath();
    if (path.isEmpty())
        return;
    QSettings settings(path, QSettings::IniFormat);
    settings.setValue(QStringLiteral("tracking/precise"), on);
    settings.sync();
    if (settings.status() != QSettings::NoError)
        qWarning("glintwell: could not save the tracking mode in %s", qPrintable(path));
}
