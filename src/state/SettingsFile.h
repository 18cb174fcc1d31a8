#pragma once

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

#include <memory>

// The settings that the four-line preferences file does not hold live in
// one second file beside it, glintwell.ini. Null where there is no config
// folder.
inline std::unique_ptr<QSettings> openSettingsFile()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (folder.isEmpty())
        return nullptr;
    return std::make_unique<QSettings>(QDir(folder).filePath(QStringLiteral("glintwell.ini")),
                                       QSettings::IniFormat);
}
