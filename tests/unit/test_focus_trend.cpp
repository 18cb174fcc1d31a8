#include "focus/FocusTrend.h"

#include <QTest>

#include <cmath>

namespace {
constexpr double kTick = 0.1; // seconds, the refresh rate

// Feeds one sample per tick from start to end, the HFD from hfdAt(time).
template <typename Hfd>
double feed(FocusTrend &trend, double start, double end, Hfd hfdAt)
{
    double time = start;
    for (; time < end - 1e-9; time += kTick)
        trend.addStar(time, hfdAt(time), 200);
    return time;
}
} // namespace

class TestFocusTrend : public QObject {
    Q_OBJECT
private slots:
    void turningThroughFocusCuesTurnBack();
    void jitterRoundTheBestIsNoRise();
    void oneLuckyReadingIsNotTheBest();
    void noStarStopsTheCueAndLaterForgetsTheBest();
    void keepsOneMinute();
};

// The focus ring turned steadily through focus: the HFD falls from 10 to a
// minimum of 4 at 6 s, then rises again.
void TestFocusTrend::turningThroughFocusCuesTurnBack()
{
    FocusTrend trend;
    const auto vee = [](double t) { return 4 + std::abs(t - 6); };
    double time = feed(trend, 0, 6.05, vee);
    QVERIFY(trend.hasBest());
    QVERIFY(!trend.pastBest());

    // Rising, but not yet long enough above the best.
    time = feed(trend, time, 7.5, vee);
    QVERIFY(!trend.pastBest());
    time = feed(trend, time, 10, vee);
    QVERIFY(trend.pastBest());
    QVERIFY(std::abs(trend.bestHfd() - 4) < 0.15);
    QVERIFY(std::abs(trend.bestTime() - 6) < 0.3);

    // Turned back to near the best: the cue goes.
    feed(trend, time, time + 1, [](double) { return 4.1; });
    QVERIFY(!trend.pastBest());
}

void TestFocusTrend::jitterRoundTheBestIsNoRise()
{
    FocusTrend trend;
    // Up to 4 percent either way, as a star's seeing makes it.
    int tick = 0;
    feed(trend, 0, 30, [&](double) { return 5 * (1 + 0.04 * std::sin(2.1 * tick++)); });
    QVERIFY(!trend.pastBest());
    QVERIFY(trend.bestHfd() > 4.8 && trend.bestHfd() <= 5);
}

void TestFocusTrend::oneLuckyReadingIsNotTheBest()
{
    FocusTrend trend;
    int tick = 0;
    feed(trend, 0, 5, [&](double) { return ++tick == 20 ? 1.0 : 5.0; });
    QCOMPARE(trend.bestHfd(), 5.0);
}

void TestFocusTrend::noStarStopsTheCueAndLaterForgetsTheBest()
{
    FocusTrend trend;
    double time = feed(trend, 0, 10, [](double t) { return 4 + std::abs(t - 3); });
    QVERIFY(trend.pastBest());

    // A short loss: no cue while there is no star, the best is kept.
    for (int i = 0; i < 10; ++i, time += kTick)
        trend.addNoStar(time);
    QVERIFY(!trend.pastBest());
    QVERIFY(trend.hasBest());
    QVERIFY(!trend.at(trend.size() - 1).star);

    // Lost for longer: the next star starts afresh.
    for (int i = 0; i < 30; ++i, time += kTick)
        trend.addNoStar(time);
    QVERIFY(!trend.hasBest());
    feed(trend, time, time + 1, [](double) { return 9.0; });
    QCOMPARE(trend.bestHfd(), 9.0);
    QVERIFY(!trend.pastBest());
}

void TestFocusTrend::keepsOneMinute()
{
    FocusTrend trend(100);
    // Ten minutes at the refresh rate: only the last minute is kept, and a
    // small capacity keeps only its last samples.
    const double end = feed(trend, 0, 600, [](double t) { return 3 + t / 100; });
    QCOMPARE(trend.size(), 100);
    QVERIFY(std::abs(trend.latestTime() - (end - kTick)) < 1e-6);
    QVERIFY(std::abs(trend.at(0).time - (end - 100 * kTick)) < 1e-6);

    FocusTrend roomy;
    feed(roomy, 0, 600, [](double) { return 3.0; });
    QVERIFY(roomy.size() >= 600 && roomy.size() <= 601);
    QVERIFY(roomy.latestTime() - roomy.at(0).time <= FocusTrend::kSpan);
}

QTEST_APPLESS_MAIN(TestFocusTrend)
#include "test_focus_trend.moc"
