#include "Tools.h"

#include "platform/DesktopSession.h"
#include "shell/App.h"

#include <QCoreApplication>
#include <QMainWindow>
#include <QMenuBar>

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
        installTestPlatform(std::move(x11));
    return whyNot;
}

void installTestPlatform(std::unique_ptr<Platform> instance)
{
    // A test's QApplication is made by QTest's main; the platform must go
    // before it does, which its first clean-up step allows.
    static std::unique_ptr<PlatformScope> scope;
    static bool cleanUpRegistered = false;
    scope.reset();
    scope = std::make_unique<PlatformScope>(std::move(instance));
    wireApplicationCommands();
    if (!cleanUpRegistered) {
        qAddPostRoutine([] { scope.reset(); });
        cleanUpRegistered = true;
    }
}

bool allMenusInSight(const QMainWindow &window)
{
    const auto *bar = qobject_cast<const QMenuBar *>(window.menuWidget());
    if (!bar)
        return false;
    const_cast<QMenuBar *>(bar)->adjustSize();
    for (QAction *menu : bar->actions()) {
        const QRect title = bar->actionGeometry(menu);
        if (title.isEmpty() || title.right() >= window.width())
            return false;
    }
    return true;
}
