#include "platform/X11ScreenChanges.h"

#include <QTest>

#include <xcb/damage.h>
#include <xcb/xcb.h>

// The screen-change record against its own X connection, fed damage reports
// made up by the test, so that when a report arrives relative to a capture
// is exactly as chosen.
class TestScreenChanges : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void reportAgainstCapture_data();
    void reportAgainstCapture();

private:
    void report(X11ScreenChanges &changes, uint32_t sequence, QRect area);
    xcb_connection_t *connection_ = nullptr;
    uint8_t notifyEvent_ = 0;
};

void TestScreenChanges::initTestCase()
{
    connection_ = xcb_connect(nullptr, nullptr);
    QVERIFY2(!xcb_connection_has_error(connection_), "no X server");
    const xcb_query_extension_reply_t *damage = xcb_get_extension_data(connection_, &xcb_damage_id);
    QVERIFY2(damage && damage->present, "the X server offers no DAMAGE");
    notifyEvent_ = uint8_t(damage->first_event + XCB_DAMAGE_NOTIFY);
}

void TestScreenChanges::cleanupTestCase()
{
    xcb_disconnect(connection_);
}

void TestScreenChanges::report(X11ScreenChanges &changes, uint32_t sequence, QRect area)
{
    // As xcb hands events over: the full request number after the 32 bytes.
    struct {
        xcb_damage_notify_event_t notify;
        uint32_t fullSequence;
    } event{};
    event.notify.response_type = notifyEvent_;
    event.notify.area = {int16_t(area.x()), int16_t(area.y()), uint16_t(area.width()),
                         uint16_t(area.height())};
    event.fullSequence = sequence;
    QVERIFY(changes.take(reinterpret_cast<const xcb_generic_event_t *>(&event)));
}

namespace {
const QRect kView(100, 100, 40, 30);
}

void TestScreenChanges::reportAgainstCapture_data()
{
    QTest::addColumn<int>("requestsAfterStart"); // when the server drew, from the capture's start
    QTest::addColumn<bool>("readBeforeCaptured"); // the report read while the capture was on its way
    QTest::addColumn<QRect>("area");
    QTest::addColumn<bool>("changed");
    QTest::newRow("drawn before the capture: in the picture") << -1 << false << kView << false;
    QTest::newRow("drawn after it started") << 0 << false << kView << true;
    QTest::newRow("drawn after it started, read before it ended") << 1 << true << kView << true;
    QTest::newRow("drawn before, read before it ended") << -1 << true << kView << false;
    QTest::newRow("drawn elsewhere") << 1 << false << QRect(300, 300, 10, 10) << false;
    QTest::newRow("drawn over a corner") << 1 << false << QRect(139, 129, 10, 10) << true;
}

void TestScreenChanges::reportAgainstCapture()
{
    QFETCH(int, requestsAfterStart);
    QFETCH(bool, readBeforeCaptured);
    QFETCH(QRect, area);
    QFETCH(bool, changed);

    X11ScreenChanges changes(connection_);
    QVERIFY(changes.changedSinceCapture(kView)); // never captured
    // A first capture, so that the view has a record to keep.
    changes.captured(kView, changes.captureStarting());
    QVERIFY(!changes.changedSinceCapture(kView));

    const X11ScreenChanges::Mark start = changes.captureStarting();
    const uint32_t drawn = start + uint32_t(requestsAfterStart);
    if (readBeforeCaptured)
        report(changes, drawn, area);
    changes.captured(kView, start);
    if (!readBeforeCaptured)
        report(changes, drawn, area);
    QCOMPARE(changes.changedSinceCapture(kView), changed);
}

QTEST_GUILESS_MAIN(TestScreenChanges)
#include "test_screen_changes.moc"
