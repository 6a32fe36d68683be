#include "core/reminders/personal_message_reminder.h"
#include "core/reminders/reminder_clock.h"

#include <nlohmann/json.hpp>

#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

TEST(PersonalMessageReminderJson, WritesKeysInOrderWithIsoTimes)
{
    const PersonalMessageReminder reminder{u"r1"_s,
                                           u"!room:hs"_s,
                                           u"$ev"_s,
                                           u"An"_s,
                                           u"Họp lúc 3 giờ"_s,
                                           QDateTime(QDate(2025, 3, 1), QTime(15, 4, 5, 6)),
                                           QDateTime(QDate(2025, 2, 28), QTime(1, 2, 3), Qt::UTC)};
    EXPECT_EQ(reminder.toJson().dump(),
              R"({"id":"r1","roomId":"!room:hs","eventId":"$ev","senderName":"An","snippet":"Họp lúc 3 giờ",)"
              R"("remindAt":"2025-03-01T15:04:05.006","createdAt":"2025-02-28T01:02:03.000Z"})");
    EXPECT_EQ(PersonalMessageReminder::fromJson(nlohmann::json::parse(reminder.toJson().dump())), reminder);
}

TEST(PersonalMessageReminderJson, ReadsMissingTextsAsEmptyAndBadTimesAsNow)
{
    const QDateTime before = QDateTime::currentDateTime();
    const auto reminder = PersonalMessageReminder::fromJson(
        nlohmann::json::parse(R"({"id": "r1", "snippet": null, "remindAt": "soon", "createdAt": 5})"));
    EXPECT_EQ(reminder.id, u"r1"_s);
    EXPECT_EQ(reminder.snippet, QString());
    EXPECT_EQ(reminder.senderName, QString());
    EXPECT_GE(reminder.remindAt, before);
    EXPECT_LE(reminder.remindAt, QDateTime::currentDateTime());
    EXPECT_GE(reminder.createdAt, before);
}

TEST(PersonalMessageReminderJson, ReadsOffsetsAsUtcAndMicrosecondsToTheMillisecond)
{
    const auto reminder = PersonalMessageReminder::fromJson(nlohmann::json::parse(
        R"({"remindAt": "2025-03-01T15:00:00.123456+07:00", "createdAt": "2025-03-01T08:00:00"})"));
    EXPECT_EQ(reminder.remindAt.timeSpec(), Qt::UTC);
    EXPECT_EQ(reminder.remindAt, QDateTime(QDate(2025, 3, 1), QTime(8, 0, 0, 123), Qt::UTC));
    EXPECT_EQ(reminder.createdAt.timeSpec(), Qt::LocalTime);
    EXPECT_EQ(reminder.createdAt, QDateTime(QDate(2025, 3, 1), QTime(8, 0)));
}

TEST(PersonalMessageReminderJson, RefusesATextOfAnotherType)
{
    EXPECT_THROW(PersonalMessageReminder::fromJson(nlohmann::json::parse(R"({"id": 7})")), std::invalid_argument);
}

TEST(SystemReminderClock, RunsTheCallOnceAfterItsDelay)
{
    SystemReminderClock clock;
    int runs = 0;
    auto call = clock.runAfter(30ms, [&] { ++runs; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return runs == 1; }, 2000));
    QTest::qWait(60);
    EXPECT_EQ(runs, 1);
}

TEST(SystemReminderClock, DroppedCallNeverRuns)
{
    SystemReminderClock clock;
    int runs = 0;
    auto call = clock.runAfter(20ms, [&] { ++runs; });
    call.reset();
    QTest::qWait(80);
    EXPECT_EQ(runs, 0);
}

TEST(SystemReminderClock, CallMayDropItselfWhileRunning)
{
    SystemReminderClock clock;
    int runs = 0;
    std::unique_ptr<ScheduledCall> call;
    call = clock.runAfter(10ms, [&] {
        call.reset();
        ++runs;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return runs == 1; }, 2000));
    EXPECT_EQ(call, nullptr);
}

TEST(SystemReminderClock, WaitsBeyondTheLongestTimerInterval)
{
    // Thirty days is more milliseconds than a timer interval holds; the call must not run early.
    SystemReminderClock clock;
    int runs = 0;
    auto call = clock.runAfter(std::chrono::hours(24 * 30), [&] { ++runs; });
    QTest::qWait(100);
    EXPECT_EQ(runs, 0);
}

} // namespace
} // namespace zv
