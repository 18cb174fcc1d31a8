/*
 * Writes a KWin script to disk with replaceFileCarefully, then drives KWin's scripting interface
 * over the session bus. The calls run in order: unload any script under the plugin name, load the
 * file under that name, then start. Each step stops at the first failure and returns a message for
 * the user that ends with the by-hand instructions. The first call's errors also tell a KWin that
 * is absent apart from one that refuses.
 */
#include "KWinKeepAbove.h"

#include "CarefulSave.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDir>

namespace {
const QString kService = QStringLiteral("org.kde.KWin");
const QString kPath = QStringLiteral("/Scripting");
const QString kInterface = QStringLiteral("org.kde.kwin.Scripting");
const QString kPluginName = QStringLiteral("glintwell-keep-above");
// Each blocking call waits at most five seconds for KWin's answer.
constexpr int kTimeoutMs = 5000;

// Plasma 6 calls windows "window" (workspace.windowList, windowAdded),
// Plasma 5 "client" (clientList, clientAdded). The title is set after the
// window appears, so a change of it is watched too.
constexpr char kScript[] = R"(// Installed by Glintwell on request: keeps its Display Window above the others.
function keepAbove(window) {
    if (window.caption === "Display Window" &&
            String(window.resourceClass).toLowerCase().indexOf("glintwell") >= 0)
        window.keepAbove = true;
}
function watch(window) {
    if (!window)
        return;
    keepAbove(window);
    window.captionChanged.connect(function () { keepAbove(window); });
}
var windows = workspace.windowList ? workspace.windowList() : workspace.clientList();
for (var i = 0; i < windows.length; ++i)
    watch(windows[i]);
(workspace.windowAdded || workspace.clientAdded).connect(watch);
)";

QDBusMessage callKWin(const QString &method, const QVariantList &arguments = {})
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
    call.setArguments(arguments);
    // QDBus::Block waits without running the event loop, so nothing else happens on this thread
    // while KWin answers.
    return QDBusConnection::sessionBus().call(call, QDBus::Block, kTimeoutMs);
}

QString refused(const QString &why)
{
    return QStringLiteral("KWin refused the script that keeps the Display Window on top (%1). %2")
        .arg(why, kKdeKeepAboveByHand);
}
} // namespace

const QString kKdeKeepAboveByHand =
    QStringLiteral("Alt+F3 over the Display Window, More Actions, Keep Above Others.");

QString installKWinKeepAbove(const QString &scriptFolder)
{
    const QString path = QDir(scriptFolder).filePath(QStringLiteral("keep-display-window-on-top.js"));
    if (const QString problem = replaceFileCarefully(path, kScript); !problem.isEmpty())
        return QStringLiteral("Glintwell could not write the KWin script %1: %2. %3")
            .arg(path, problem, kKdeKeepAboveByHand);

    // A script an earlier request loaded goes first, so that this one runs.
    const QDBusMessage unloaded = callKWin(QStringLiteral("unloadScript"), {kPluginName});
    if (unloaded.type() == QDBusMessage::ErrorMessage) {
        const QDBusError error(unloaded);
        // These error types mean that no KWin process answered on the bus, as opposed to a KWin
        // that received the call and rejected it.
        if (error.type() == QDBusError::ServiceUnknown || error.type() == QDBusError::NoReply ||
            error.type() == QDBusError::Disconnected || error.type() == QDBusError::Timeout)
            return QStringLiteral("KWin does not answer on D-Bus, so it cannot be asked to keep "
                                  "the Display Window on top (%1). %2")
                .arg(error.message(), kKdeKeepAboveByHand);
        return refused(error.message());
    }
    const QDBusMessage loaded = callKWin(QStringLiteral("loadScript"), {path, kPluginName});
    if (loaded.type() == QDBusMessage::ErrorMessage)
        return refused(loaded.errorMessage());
    // loadScript answers with the script's id. A missing id is read as -1, so a missing or
    // negative id both count as not loaded.
    if (loaded.arguments().value(0, -1).toInt() < 0)
        return refused(QStringLiteral("it did not load %1").arg(path));
    // The loaded script takes effect only once start is called.
    const QDBusMessage started = callKWin(QStringLiteral("start"));
    if (started.type() == QDBusMessage::ErrorMessage)
        return refused(started.errorMessage());
    return {};
}
