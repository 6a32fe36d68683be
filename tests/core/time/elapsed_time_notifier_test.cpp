#include "core/time/elapsed_time_notifier.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

constexpr qint64 kSecond = 1000;
constexpr qint64 kMinute = 60 * kSecond;
constexpr qint64 kHour = 60 * kMinute;
constexpr qint64 kDay = 24 * kHour;

struct BoundaryCase {
    const char* name;
    qint64 startAgoMs; // negative: the start lies in the future
    qint64 boundaryAfterStartMs;
};

class ElapsedTimeBoundary : public ::testing::TestWithParam<BoundaryCase> {};

TEST_P(ElapsedTimeBoundary, StepsByMinuteHourOrDay)
{
    const auto& c = GetParam();
    const QDateTime since = QDateTime::currentDateTime().addMSecs(-c.startAgoMs);
    EXPECT_EQ(zv::ElapsedTimeNotifier::nextBoundaryFor(since), since.addMSecs(c.boundaryAfterStartMs));
}

INSTANTIATE_TEST_SUITE_P(Table, ElapsedTimeBoundary,
    ::testing::Values(BoundaryCase{"StartedNow", 0, kMinute},
        BoundaryCase{"HalfAMinuteAgo", 30 * kSecond, kMinute},
        BoundaryCase{"AlmostAnHourAgo", 59 * kMinute + 30 * kSecond, 60 * kMinute},
        BoundaryCase{"SeventyMinutesAgo", kHour + 10 * kMinute, 2 * kHour},
        BoundaryCase{"TwentyFiveHoursAgo", 25 * kHour, 2 * kDay},
        BoundaryCase{"NinetySecondsAhead", -90 * kSecond, 0},
        BoundaryCase{"ThirtySecondsAhead", -30 * kSecond, kMinute}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ElapsedTimeNotifier, TicksAtTheNextMinuteAndRearmsForTheFollowingOne)
{
    zv::ElapsedTimeNotifier notifier;
    QSignalSpy ticks(&notifier, &zv::ElapsedTimeNotifier::ticked);
    notifier.subscribe(QDateTime::currentDateTime().addMSecs(-(kMinute - 150)));

    ASSERT_TRUE(ticks.wait(2000));
    QTest::qWait(300); // the next boundary is a minute away
    EXPECT_EQ(ticks.count(), 1);
}

TEST(ElapsedTimeNotifier, ResubscribingReplacesThePendingTimer)
{
    zv::ElapsedTimeNotifier notifier;
    QSignalSpy ticks(&notifier, &zv::ElapsedTimeNotifier::ticked);
    notifier.subscribe(QDateTime::currentDateTime().addMSecs(-(kMinute - 100)));
    notifier.subscribe(QDateTime::currentDateTime()); // next boundary a minute away

    QTest::qWait(400);
    EXPECT_EQ(ticks.count(), 0);
}

TEST(ElapsedTimeNotifier, DisposeStopsEveryTick)
{
    zv::ElapsedTimeNotifier notifier;
    int calls = 0;
    QObject::connect(&notifier, &zv::ElapsedTimeNotifier::ticked, [&calls] { ++calls; });
    const QDateTime since = QDateTime::currentDateTime().addMSecs(-(kMinute - 100));
    notifier.subscribe(since);
    notifier.dispose();
    notifier.subscribe(since); // a disposed notifier arms nothing
    QSignalSpy later(&notifier, &zv::ElapsedTimeNotifier::ticked); // would see a tick that still fires

    QTest::qWait(400);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(later.count(), 0);
}

} // namespace
