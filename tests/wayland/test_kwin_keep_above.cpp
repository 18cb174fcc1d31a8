#include "platform/PortalPlatform.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {
const QString kKWin = QStringLiteral("org.kde.KWin");
const QString kScripting = QStringLiteral("org.kde.kwin.Scripting");

struct Call {
    QString method;
    QVariantList arguments;
};
} // namespace

// Keeping the Display Window on top in KDE Plasma: Glintwell hands KWin a
// script through its D-Bus scripting interface. KWin is a python3-dbusmock
// stand-in on the session's private bus that records the calls.
class TestKWinKeepAbove : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void offeredInKdeOnly();
    void withoutKWinSaysSo();
    void loadsAndStartsTheScript();
    void refusalIsExplained_data();
    void refusalIsExplained();
    void cleanupTestCase();

private:
    bool startKWin();
    void setKWinMethod(const QString &name, const QString &in, const QString &out,
                       const QString &code);
    QList<Call> kwinCalls();

    QTemporaryDir home_;
    QProcess kwin_;
};

void TestKWinKeepAbove::initTestCase()
{
    QVERIFY(QDBusConnection::sessionBus().isConnected());
    qputenv("XDG_DATA_HOME", home_.filePath("data").toLocal8Bit());
    qputenv("XDG_CURRENT_DESKTOP", "KDE");
}

bool TestKWinKeepAbove::startKWin()
{
    kwin_.start("/usr/bin/python3", {"-m", "dbusmock", "--session", kKWin, "/Scripting", kScripting});
    return QTest::qWaitFor([] {
        return QDBusConnection::sessionBus().interface()->isServiceRegistered(kKWin).value();
    }, 10000);
}

void TestKWinKeepAbove::setKWinMethod(const QString &name, const QString &in, const QString &out,
                                      const QString &code)
{
    QDBusMessage add = QDBusMessage::createMethodCall(kKWin, "/Scripting", "org.freedesktop.DBus.Mock",
                                                      "AddMethod");
    add.setArguments({kScripting, name, in, out, code});
    const QDBusMessage reply = QDBusConnection::sessionBus().call(add);
    QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, qPrintable(reply.errorMessage()));
}

QList<Call> TestKWinKeepAbove::kwinCalls()
{
    const QDBusMessage reply = QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
        kKWin, "/Scripting", "org.freedesktop.DBus.Mock", "GetCalls"));
    QList<Call> calls;
    const QDBusArgument list = reply.arguments().value(0).value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        qulonglong time = 0;
        Call call;
        list.beginStructure();
        list >> time >> call.method >> call.arguments;
        list.endStructure();
        calls.append(call);
    }
    list.endArray();
    return calls;
}

void TestKWinKeepAbove::offeredInKdeOnly()
{
    PortalPlatform platform;
    QVERIFY(platform.capabilities().keepOnTopOnRequest);
    qputenv("XDG_CURRENT_DESKTOP", "GNOME");
    QVERIFY(!platform.capabilities().keepOnTopOnRequest);
    QVERIFY(platform.alwaysOnTopAdvice().contains("\"Always on Top\""));
    qputenv("XDG_CURRENT_DESKTOP", "KDE");
}

void TestKWinKeepAbove::withoutKWinSaysSo()
{
    PortalPlatform platform;
    const QString problem = platform.keepDisplayWindowOnTop();
    QVERIFY2(problem.startsWith("KWin does not answer on D-Bus"), qPrintable(problem));
    QVERIFY2(problem.endsWith("Alt+F3 over the Display Window, More Actions, Keep Above Others."),
             qPrintable(problem));
    QVERIFY(platform.alwaysOnTopAdvice().startsWith("On top: Keep on Top, or Alt+F3"));
}

void TestKWinKeepAbove::loadsAndStartsTheScript()
{
    QVERIFY(startKWin());
    setKWinMethod("unloadScript", "s", "b", "ret = False");
    setKWinMethod("loadScript", "ss", "i", "ret = 3");
    setKWinMethod("start", "", "", "");
    // The user's own window rules stay as they are.
    QVERIFY(QDir().mkpath(home_.filePath("config")));
    QFile rules(home_.filePath("config/kwinrulesrc"));
    QVERIFY(rules.open(QIODevice::WriteOnly));
    rules.write("[1]\nDescription=mine\n");
    rules.close();
    qputenv("XDG_CONFIG_HOME", home_.filePath("config").toLocal8Bit());

    PortalPlatform platform;
    QCOMPARE(platform.keepDisplayWindowOnTop(), QString());
    QCOMPARE(platform.alwaysOnTopAdvice(), QString("On top: KWin keeps the Display Window above the others."));

    // An earlier request's script goes, this one is loaded under the same
    // name from Glintwell's data folder, and KWin starts it.
    const QList<Call> calls = kwinCalls();
    QCOMPARE(calls.size(), 3);
    QCOMPARE(calls[0].method, QString("unloadScript"));
    QCOMPARE(calls[1].method, QString("loadScript"));
    QCOMPARE(calls[2].method, QString("start"));
    const QString path = calls[1].arguments.value(0).toString();
    QCOMPARE(calls[0].arguments.value(0), calls[1].arguments.value(1));
    QCOMPARE(path, home_.filePath("data/glintwell/keep-display-window-on-top.js"));
    QFile script(path);
    QVERIFY(script.open(QIODevice::ReadOnly));
    const QByteArray content = script.readAll();
    // The Display Window, by its title and program, in Plasma 6 and 5.
    for (const char *part : {"\"Display Window\"", "glintwell", "keepAbove = true", "windowList",
                             "windowAdded", "clientList", "clientAdded", "captionChanged"})
        QVERIFY2(content.contains(part), part);
    QVERIFY(rules.open(QIODevice::ReadOnly));
    QCOMPARE(rules.readAll(), QByteArray("[1]\nDescription=mine\n"));

    // Asked again, the script is replaced rather than refused as loaded.
    QCOMPARE(platform.keepDisplayWindowOnTop(), QString());
    QCOMPARE(kwinCalls().size(), 6);
}

void TestKWinKeepAbove::refusalIsExplained_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("reason");
    QTest::newRow("not loaded") << "loadScript" << "ret = -1" << "it did not load";
    QTest::newRow("load fails") << "loadScript"
                                << "raise dbus.exceptions.DBusException('scripting is off', "
                                   "name='org.kde.KWin.Error')"
                                << "scripting is off";
    QTest::newRow("start fails") << "start"
                                 << "raise dbus.exceptions.DBusException('not now', "
                                    "name='org.kde.KWin.Error')"
                                 << "not now";
}

void TestKWinKeepAbove::refusalIsExplained()
{
    QFETCH(QString, method);
    QFETCH(QString, code);
    QFETCH(QString, reason);
    setKWinMethod("loadScript", "ss", "i", "ret = 3");
    setKWinMethod("start", "", "", "");
    setKWinMethod(method, method == "start" ? "" : "ss", method == "start" ? "" : "i", code);
    PortalPlatform platform;
    const QString problem = platform.keepDisplayWindowOnTop();
    QVERIFY2(problem.startsWith("KWin refused the script that keeps the Display Window on top (") &&
                 problem.contains(reason) && problem.endsWith("Keep Above Others."),
             qPrintable(problem));
    QVERIFY(platform.alwaysOnTopAdvice().startsWith("On top: Keep on Top, or Alt+F3"));
}

void TestKWinKeepAbove::cleanupTestCase()
{
    kwin_.terminate();
    kwin_.waitForFinished();
}

QTEST_GUILESS_MAIN(TestKWinKeepAbove)
#include "test_kwin_keep_above.moc"
