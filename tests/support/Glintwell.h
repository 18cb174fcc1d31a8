#pragma once

#include <QProcess>
#include <QRect>
#include <QString>
#include <QTemporaryDir>

// The real glintwell binary, started for an end-to-end test with a config
// folder of its own.
class GlintwellProcess {
public:
    GlintwellProcess();
    ~GlintwellProcess();

    QString configFolder() const { return config_.path(); }
    QString preferencesFile() const;
    void writePreferences(const QByteArray &content) const;
    QByteArray readPreferences() const;

    bool start(const QStringList &arguments = {});
    // Waits for the program to end; false if it does not within the time.
    bool waitForExit(int timeoutMs = 15000);
    int exitCode() const { return process_.exitCode(); }
    bool exitedNormally() const { return process_.exitStatus() == QProcess::NormalExit; }
    QProcess &process() { return process_; }

private:
    QTemporaryDir config_;
    QProcess process_;
};

// The X window id of the visible window titled name, waiting for it to map;
// empty if none shows up.
QString waitForWindow(const QString &name);
// A window's content area in global coordinates (as xwininfo reports it).
QRect windowGeometry(const QString &id);
// Asks the window manager to close the window, as its close box would.
void closeThroughWindowManager(const QString &id);
