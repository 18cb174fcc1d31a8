#include "Tools.h"

#include "platform/DesktopSession.h"

#include <QProcess>

QString runTool(const QString &program, const QStringList &arguments, int timeoutMs)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

QString installX11Platform()
{
    QString whyNot;
    std::unique_ptr<Platform> x11 = createDesktopPlatform(&whyNot);
    if (x11)
        installPlatform(std::move(x11));
    return whyNot;
}
