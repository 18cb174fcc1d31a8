#include "Glintwell.h"

#include "Tools.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

GlintwellProcess::GlintwellProcess()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_CONFIG_HOME", config_.path());
    process_.setProcessEnvironment(environment);
    process_.setProgram(QStringLiteral(GLINTWELL_BINARY_DIR "/glintwell"));
}

GlintwellProcess::~GlintwellProcess()
{
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished();
    }
}

QString GlintwellProcess::preferencesFile() const
{
    return QDir(config_.path()).filePath("glintwell.txt");
}

void GlintwellProcess::writePreferences(const QByteArray &content) const
{
    QFile file(preferencesFile());
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
}

QByteArray GlintwellProcess::readPreferences() const
{
    QFile file(preferencesFile());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool GlintwellProcess::start(const QStringList &arguments)
{
    process_.setArguments(arguments);
    process_.start();
    return process_.waitForStarted();
}

bool GlintwellProcess::waitForExit(int timeoutMs)
{
    return process_.state() == QProcess::NotRunning || process_.waitForFinished(timeoutMs);
}

QString waitForWindow(const QString &name)
{
    QString found;
    for (int attempt = 0; attempt < 100 && found.isEmpty(); ++attempt) {
        found = runTool("xdotool", {"search", "--onlyvisible", "--name", "^" + name + "$"})
                    .section('\n', 0, 0)
                    .trimmed();
        if (found.isEmpty())
            QTest::qWait(100);
    }
    return found;
}

QRect windowGeometry(const QString &id)
{
    const QString info = runTool("xwininfo", {"-id", id});
    const auto number = [&](const QString &label) {
        const QRegularExpression pattern(QRegularExpression::escape(label) + R"(:\s*(-?\d+))");
        return pattern.match(info).captured(1).toInt();
    };
    return QRect(number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width"),
                 number("Height"));
}

void closeThroughWindowManager(const QString &id)
{
    // openbox closes the active window on Alt+F4, by asking it to close.
    runTool("xdotool", {"windowactivate", "--sync", id});
    runTool("xdotool", {"key", "--clearmodifiers", "alt+F4"});
}
