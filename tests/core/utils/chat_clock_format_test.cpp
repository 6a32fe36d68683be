#include "core/utils/chat_clock_format.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct ClockCase {
    int hour;
    int minute;
    const char* twentyFourHour;
    const char* twelveHour;
};

class ChatClock : public ::testing::TestWithParam<ClockCase> {};

TEST_P(ChatClock, FormatsLocalTimeInBothForms)
{
    const auto& c = GetParam();
    const QDateTime local(QDate(2024, 6, 1), QTime(c.hour, c.minute));
    EXPECT_EQ(zv::ChatClockFormat::clock(local, false), QString::fromUtf8(c.twentyFourHour));
    EXPECT_EQ(zv::ChatClockFormat::clock(local, true), QString::fromUtf8(c.twelveHour));
    // The same instant given in UTC is shown in local time.
    EXPECT_EQ(zv::ChatClockFormat::clock(local.toUTC(), false), QString::fromUtf8(c.twentyFourHour));
}

INSTANTIATE_TEST_SUITE_P(Table, ChatClock,
    ::testing::Values(ClockCase{0, 0, "00:00", "12:00 AM"}, ClockCase{0, 5, "00:05", "12:05 AM"},
        ClockCase{9, 5, "09:05", "9:05 AM"}, ClockCase{12, 0, "12:00", "12:00 PM"},
        ClockCase{13, 30, "13:30", "1:30 PM"}, ClockCase{23, 59, "23:59", "11:59 PM"}),
    [](const auto& info) { return "At" + std::to_string(info.param.hour * 100 + info.param.minute); });

} // namespace
