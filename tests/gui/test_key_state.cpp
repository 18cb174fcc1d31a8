/*
 * Checks that platform().keyState() reports the command, option, control, shift and arrow keys
 * that xdotool holds down on the live X server, one row per key or chord, and reports nothing
 * again once they are released.
 */
#include "platform/Platform.h"
#include "support/Tools.h"

#include <QTest>

// Lets KeyState serve as a QTest data column.
Q_DECLARE_METATYPE(KeyState)

// The keys are read from the X server's live keyboard, pressed here by
// another client (xdotool, through XTest) while no window of ours exists.
class TestKeyState : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void liveKeys_data();
    void liveKeys();
};

void TestKeyState::initTestCase()
{
    const QString problem = installX11Platform();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

void TestKeyState::liveKeys_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<KeyState>("state");
    QTest::newRow("left Super") << "Super_L" << KeyState{.command = true};
    QTest::newRow("right Super") << "Super_R" << KeyState{.command = true};
    QTest::newRow("left Alt") << "Alt_L" << KeyState{.option = true};
    QTest::newRow("right Alt") << "Alt_R" << KeyState{.option = true};
    QTest::newRow("Control") << "Control_L" << KeyState{.control = true};
    QTest::newRow("Shift") << "Shift_R" << KeyState{.shift = true};
    QTest::newRow("Up") << "Up" << KeyState{.upArrow = true};
    QTest::newRow("Down") << "Down" << KeyState{.downArrow = true};
    QTest::newRow("Super+Alt") << "Super_L+Alt_L" << KeyState{.command = true, .option = true};
    QTest::newRow("a letter is none of them") << "a" << KeyState{};
}

void TestKeyState::liveKeys()
{
    QFETCH(QString, keys);
    QFETCH(KeyState, state);
    runTool("xdotool", {"keydown", keys});
    // Polls because the key goes to the server through another process; comparing the whole struct
    // also requires every other field to stay false.
    QTRY_COMPARE(platform().keyState(), state);
    runTool("xdotool", {"keyup", keys});
    // Every field must clear again, so a key left down fails in its own row, not in the next.
    QTRY_VERIFY(platform().keyState() == KeyState{});
}

QTEST_MAIN(TestKeyState)
#include "test_key_state.moc"
