/*
 * Tests the channel a later start of the program uses to reach the running one. Requests are
 * single text lines, each naming raise or one desktop action, and they must decode only when
 * exact. Socket and lock paths are built in the runtime folder from the display name. An
 * InstanceServer on a real local socket in a temporary folder answers each peer and hangs up, and
 * InstanceLock lets only one holder claim a file. converse plays a peer end to end and returns
 * what the server sent before closing.
 */
#include "shell/InstanceChannel.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// Needed so InstanceRequest can be a column of the test data table.
Q_DECLARE_METATYPE(InstanceRequest)

// The channel between a later start and the running Glintwell: what goes
// over it, and how the running one treats whatever connects.
class TestInstanceChannel : public QObject {
    Q_OBJECT
private slots:
    void decodesOnlyKnownRequests_data();
    void decodesOnlyKnownRequests();
    void everyRequestSurvivesTheTrip();
    void placesStayInTheRuntimeFolder_data();
    void placesStayInTheRuntimeFolder();
    void serverAnswersPeers_data();
    void serverAnswersPeers();
    void serverDropsASilentPeer();
    void serverReplacesALeftoverSocket();
    void noInstanceWhenNobodyListens();
    void secondLockIsRefused();

private:
    // A peer's whole conversation: what the server answered before it hung up.
    QByteArray converse(const QString &socket, const QByteArray &sent);
};

void TestInstanceChannel::decodesOnlyKnownRequests_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("known");
    QTest::addColumn<InstanceRequest>("request");
    // A request with no action means raise.
    QTest::newRow("raise") << QByteArray("raise") << true << InstanceRequest{};
    QTest::newRow("show") << QByteArray("show") << true << InstanceRequest{DesktopAction::Show};
    QTest::newRow("magnify-down") << QByteArray("magnify-down") << true
                                  << InstanceRequest{DesktopAction::MagnifyDown};
    // Refused: empty, wrong case, any extra space or carriage return, a prefix, two words, a
    // separator, and bytes that are not UTF-8.
    for (const char *bad : {"", "Show", "show ", " show", "show\r", "sho", "raise raise",
                            "autotrack;normal", "\xff\xfe"})
        QTest::newRow(qPrintable("refused: " + QByteArray(bad).toPercentEncoding()))
            << QByteArray(bad) << false << InstanceRequest{};
    // The explicit size keeps the NUL and the byte after it in the array.
    QTest::newRow("refused: a NUL inside")
        << QByteArray("show\0x", 6) << false << InstanceRequest{};
}

void TestInstanceChannel::decodesOnlyKnownRequests()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, known);
    QFETCH(InstanceRequest, request);
    const std::optional<InstanceRequest> decoded = decodeRequest(line);
    QCOMPARE(decoded.has_value(), known);
    if (known)
        QCOMPARE(*decoded, request);
}

void TestInstanceChannel::everyRequestSurvivesTheTrip()
{
    // Raise, plus every action listed in kDesktopActions.
    std::vector<InstanceRequest> all{InstanceRequest{}};
    for (const DesktopActionInfo &info : kDesktopActions)
        all.push_back({info.action});
    for (const InstanceRequest &request : all) {
        const QByteArray line = encodeRequest(request);
        QVERIFY(line.endsWith('\n'));
        // The newline counts toward kLongestInstanceLine.
        QVERIFY(line.size() <= kLongestInstanceLine);
        // Decoding takes the line without its newline.
        QCOMPARE(decodeRequest(line.chopped(1)), request);
    }
}

void TestInstanceChannel::placesStayInTheRuntimeFolder_data()
{
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("socketName");
    // ':' and '/' become '_', so no display can move the socket out of the folder; an empty
    // display becomes "none".
    QTest::newRow("X display") << ":0" << "glintwell-_0.socket";
    QTest::newRow("Wayland display") << "wayland-1" << "glintwell-wayland-1.socket";
    QTest::newRow("no display") << "" << "glintwell-none.socket";
    QTest::newRow("slashes") << "../../etc/x" << "glintwell-.._.._etc_x.socket";
    // This row is checked by pattern below: the name must be glintwell- followed by 16 lowercase
    // hex digits.
    QTest::newRow("a long path") << "/run/user/1000/some-long-wayland-socket-name"
                                 << "glintwell-16 hex digits.socket";
}

void TestInstanceChannel::placesStayInTheRuntimeFolder()
{
    QFETCH(QString, display);
    QFETCH(QString, socketName);
    const InstancePlaces places = instancePlaces("/run/user/1000", display);
    // Both files must sit directly in the runtime folder, whatever the display holds.
    QCOMPARE(QFileInfo(places.socket).absolutePath(), QString("/run/user/1000"));
    QCOMPARE(QFileInfo(places.lockFile).absolutePath(), QString("/run/user/1000"));
    QVERIFY(places.lockFile.endsWith(".lock"));
    const QString name = QFileInfo(places.socket).fileName();
    if (socketName.contains("hex"))
        QVERIFY2(QRegularExpression("^glintwell-[0-9a-f]{16}\\.socket$").match(name).hasMatch(),
                 qPrintable(name));
    else
        QCOMPARE(name, socketName);
}

QByteArray TestInstanceChannel::converse(const QString &socket, const QByteArray &sent)
{
    // The socket and the received bytes live on this stack, and the lambda captures them by
    // reference, so it can only run while this function waits.
    QLocalSocket peer;
    QByteArray received;
    connect(&peer, &QLocalSocket::readyRead, this, [&] { received += peer.readAll(); });
    peer.connectToServer(socket);
    // Gives two seconds to connect; on failure it returns "not connected", which then fails the
    // comparison.
    if (!peer.waitForConnected(2000))
        return "not connected";
    peer.write(sent);
    QElapsedTimer waited;
    waited.start();
    // qWait runs the event loop for up to five seconds, which lets the server in this same thread
    // read, answer and close, and lets readyRead collect the answer.
    while (peer.state() != QLocalSocket::UnconnectedState && waited.elapsed() < 5000)
        QTest::qWait(10);
    // A server that never hangs up yields "still connected".
    return peer.state() == QLocalSocket::UnconnectedState ? received : "still connected";
}

void TestInstanceChannel::serverAnswersPeers_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QList<int>>("handled"); // -1 for raise, else the action
    QTest::newRow("raise") << QByteArray("raise\n") << QByteArray("ok\n") << QList<int>{-1};
    QTest::newRow("an action") << QByteArray("hide\n") << QByteArray("ok\n")
                               << QList<int>{int(DesktopAction::Hide)};
    // Only the first line is acted on; the rest is ignored and a single answer comes back.
    QTest::newRow("only the first line counts")
        << QByteArray("normal\nhide\nshow\n") << QByteArray("ok\n")
        << QList<int>{int(DesktopAction::Normal)};
    QTest::newRow("unknown") << QByteArray("rm -rf\n") << QByteArray("error unknown request\n")
                             << QList<int>{};
    QTest::newRow("too long") << QByteArray(100000, 'x') << QByteArray("error request too long\n")
                              << QList<int>{};
    // Encoded lines, newline included, fit in kLongestInstanceLine bytes, so a line of exactly
    // that many bytes before its newline is one too long, and the show after it is never acted on.
    QTest::newRow("too long, newline late")
        << QByteArray(kLongestInstanceLine, 'x') + "\nshow\n"
        << QByteArray("error request too long\n") << QList<int>{};
}

void TestInstanceChannel::serverAnswersPeers()
{
    QFETCH(QByteArray, sent);
    QFETCH(QByteArray, answer);
    QFETCH(QList<int>, handled);
    QTemporaryDir runtime;
    QList<int> seen;
    InstanceServer server([&](const InstanceRequest &request) {
        // Records -1 for a raise.
        seen.append(request.action ? int(*request.action) : -1);
    });
    const QString socket = runtime.filePath("glintwell-test.socket");
    QString whyNot;
    QVERIFY2(server.listen(socket, &whyNot), qPrintable(whyNot));
    // The socket file must not be readable or writable by group or others.
    const QFile::Permissions others =
        QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup;
    QCOMPARE(QFile(socket).permissions() & others, QFile::Permissions());
    QCOMPARE(converse(socket, sent), answer);
    QCOMPARE(seen, handled);
    // The server serves the next peer as well.
    QCOMPARE(converse(socket, "show\n"), QByteArray("ok\n"));
}

void TestInstanceChannel::serverDropsASilentPeer()
{
    QTemporaryDir runtime;
    InstanceServer server([](const InstanceRequest &) {});
    const QString socket = runtime.filePath("glintwell-test.socket");
    QString whyNot;
    QVERIFY(server.listen(socket, &whyNot));
    QLocalSocket peer;
    peer.connectToServer(socket);
    QVERIFY(peer.waitForConnected(2000));
    peer.write("sho"); // and never the rest
    // The server hangs up on a peer that sends part of a line and then stops; the test allows five
    // seconds.
    QTRY_COMPARE_WITH_TIMEOUT(peer.state(), QLocalSocket::UnconnectedState, 5000);
}

void TestInstanceChannel::serverReplacesALeftoverSocket()
{
    QTemporaryDir runtime;
    const QString socket = runtime.filePath("glintwell-test.socket");
    // A socket file that nobody listens on, as a crash leaves it.
    const int bound = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // qstrncpy stops at the size of sun_path and always terminates the copy.
    qstrncpy(address.sun_path, QFile::encodeName(socket).constData(), sizeof address.sun_path);
    // Binding creates the socket file; closing without listening leaves it with no one behind it.
    QCOMPARE(::bind(bound, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ::close(bound);
    QVERIFY(QFileInfo(socket).exists());
    bool noInstance = false;
    // Sending to it fails with a message and reports that no instance runs.
    QVERIFY(!sendToRunningInstance(socket, {}, &noInstance).isEmpty());
    QVERIFY(noInstance);

    bool raised = false;
    InstanceServer server([&](const InstanceRequest &request) { raised = !request.action; });
    QString whyNot;
    // Listening must succeed over the leftover file.
    QVERIFY2(server.listen(socket, &whyNot), qPrintable(whyNot));
    QCOMPARE(converse(socket, "raise\n"), QByteArray("ok\n"));
    QVERIFY(raised);
}

void TestInstanceChannel::noInstanceWhenNobodyListens()
{
    QTemporaryDir runtime;
    bool noInstance = false;
    // A socket path with no file also gives a message and reports no instance.
    const QString problem =
        sendToRunningInstance(runtime.filePath("glintwell-none.socket"), {DesktopAction::Show},
                              &noInstance);
    QVERIFY(!problem.isEmpty());
    QVERIFY(noInstance);
}

void TestInstanceChannel::secondLockIsRefused()
{
    QTemporaryDir runtime;
    const QString file = runtime.filePath("glintwell-test.lock");
    InstanceLock first(file);
    InstanceLock second(file);
    QString whyNot;
    QVERIFY(first.claim(&whyNot));
    // The second claim on the same file fails while the first holds it.
    QVERIFY(!second.claim(&whyNot));
    QVERIFY(whyNot.isEmpty()); // held by another, not broken

    // A file under /proc cannot be created, so claiming fails and the reason names the path.
    InstanceLock unwritable("/proc/glintwell-test.lock");
    QVERIFY(!unwritable.claim(&whyNot));
    QVERIFY(whyNot.contains("/proc/glintwell-test.lock"));
}

QTEST_GUILESS_MAIN(TestInstanceChannel)
#include "test_instance_channel.moc"
