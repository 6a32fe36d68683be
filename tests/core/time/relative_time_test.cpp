// Relative time texts, long and short, at the edges of their units.
#include "core/time/relative_time.h"

#include <gtest/gtest.h>

#include <ostream>

namespace zv {
namespace {

struct TimeCase {
    qint64 agoMs;
    const char* longText;
    const char* shortText;

    friend std::ostream& operator<<(std::ostream& out, const TimeCase& c) { return out << c.agoMs << " ms ago"; }
};

class RelativeTimeTexts : public ::testing::TestWithParam<TimeCase> {};

TEST_P(RelativeTimeTexts, NamesTheWholeUnitsElapsed)
{
    const qint64 now = 1'800'000'000'000;
    EXPECT_EQ(formatRelativeTime(now - GetParam().agoMs, now, RelativeTimeStyle::vi),
              QString::fromUtf8(GetParam().longText));
    EXPECT_EQ(formatRelativeTime(now - GetParam().agoMs, now, RelativeTimeStyle::viShort),
              QString::fromUtf8(GetParam().shortText));
}

constexpr qint64 kMinute = 60'000;
constexpr qint64 kHour = 60 * kMinute;
constexpr qint64 kDay = 24 * kHour;

INSTANTIATE_TEST_SUITE_P(Table, RelativeTimeTexts, ::testing::Values(
    TimeCase{-5 * kMinute, "vừa xong", "vừa xong"}, // a clock ahead of ours
    TimeCase{44'000, "vừa xong", "vừa xong"},
    TimeCase{60'000, "một phút trước", "1 phút"},
    TimeCase{44 * kMinute, "44 phút trước", "44 phút"},
    TimeCase{60 * kMinute, "khoảng một giờ trước", "1 giờ"},
    TimeCase{23 * kHour + 59 * kMinute, "23 giờ trước", "23 giờ"},
    TimeCase{24 * kHour, "một ngày trước", "1 ngày"},
    TimeCase{47 * kHour, "một ngày trước", "1 ngày"},
    TimeCase{48 * kHour, "2 ngày trước", "2 ngày"},
    TimeCase{6 * kDay + 23 * kHour, "6 ngày trước", "6 ngày"},
    TimeCase{45 * kDay, "khoảng một tháng trước", "1 tháng"},
    TimeCase{200 * kDay, "6 tháng trước", "6 tháng"},
    TimeCase{400 * kDay, "khoảng một năm trước", "1 năm"},
    TimeCase{1000 * kDay, "2 năm trước", "2 năm"}));

} // namespace
} // namespace zv
