#include "features/right_pane/thread_pane_texts.h"

#include "tests/support/case_names.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <ctime>

using namespace Qt::StringLiterals;

namespace zv::test {
namespace {

// 18 December 2026, 15:00 local time.
const QDateTime kNow(QDate(2026, 12, 18), QTime(15, 0));

QDateTime at(int year, int month, int day, int hour, int minute)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute));
}

struct LabelCase
{
    const char* what;
    QDateTime time;
    L10n::Language language;
    const char* listDate;
    const char* header;
    const char* beside;
};

class ThreadPaneTimeLabels : public ::testing::TestWithParam<LabelCase> {};

TEST_P(ThreadPaneTimeLabels, ListDateHeaderAndTimeFollowTheCalendarDate)
{
    const LabelCase& row = GetParam();
    EXPECT_EQ(formatThreadListItemDate(row.time, kNow, row.language), QString::fromUtf8(row.listDate));
    EXPECT_EQ(formatThreadDateHeader(row.time, kNow, row.language), QString::fromUtf8(row.header));
    EXPECT_EQ(formatThreadTime(row.time, kNow), QString::fromUtf8(row.beside));
}

INSTANTIATE_TEST_SUITE_P(Table, ThreadPaneTimeLabels, ::testing::Values(
    LabelCase{"evening today", at(2026, 12, 18, 21, 5), L10n::Language::vi, "9:05 PM", "Hôm nay, 18/12", "21:05"},
    LabelCase{"just after midnight", at(2026, 12, 18, 0, 30), L10n::Language::en, "12:30 AM", "Today, 18/12", "00:30"},
    LabelCase{"noon", at(2026, 12, 18, 12, 0), L10n::Language::en, "12:00 PM", "Today, 18/12", "12:00"},
    LabelCase{"yesterday late vi", at(2026, 12, 17, 23, 59), L10n::Language::vi, "Hôm qua", "Hôm qua, 17/12",
        "23:59 • 17/12"},
    LabelCase{"yesterday early en", at(2026, 12, 17, 0, 1), L10n::Language::en, "Yesterday", "Yesterday, 17/12",
        "00:01 • 17/12"},
    LabelCase{"yesterday zh", at(2026, 12, 17, 8, 0), L10n::Language::zh, "昨天", "昨天, 17/12", "08:00 • 17/12"},
    LabelCase{"yesterday km", at(2026, 12, 17, 8, 0), L10n::Language::km, "ម្សិលមិញ", "ម្សិលមិញ, 17/12",
        "08:00 • 17/12"},
    LabelCase{"two days ago en", at(2026, 12, 16, 9, 5), L10n::Language::en, "Dec 16", "Wed, 16/12/2026",
        "09:05 • 16/12"},
    LabelCase{"earlier this year", at(2026, 1, 2, 9, 5), L10n::Language::en, "Jan 2", "Fri, 02/01/2026",
        "09:05 • 02/01"},
    LabelCase{"an earlier year", at(2024, 1, 2, 9, 5), L10n::Language::en, "Jan 2", "Tue, 02/01/2024",
        "09:05 • 02/01/2024"}),
    CaseName{});

// A day of 25 hours (clocks set back) still has one "yesterday": the day before by the calendar.
TEST(ThreadPaneTimeLabelsAcrossDaylightSaving, YesterdayIsTheCalendarDayBefore)
{
    const QTimeZone zone("America/New_York");
    ASSERT_TRUE(zone.isValid());
    const QDateTime now(QDate(2026, 11, 2), QTime(0, 30), zone);
    const QDateTime earlyOnTheLongDay(QDate(2026, 11, 1), QTime(0, 10), zone);
    const QDateTime lateTheDayBefore(QDate(2026, 10, 31), QTime(23, 50), zone);
    // The labels compare local dates of the pane's time zone; express both in it.
    qputenv("TZ", "America/New_York");
    tzset();
    EXPECT_EQ(formatThreadListItemDate(earlyOnTheLongDay, now, L10n::Language::en), u"Yesterday"_s);
    EXPECT_NE(formatThreadListItemDate(lateTheDayBefore, now, L10n::Language::en), u"Yesterday"_s);
    EXPECT_TRUE(formatThreadDateHeader(earlyOnTheLongDay, now, L10n::Language::vi).startsWith(u"Hôm qua"_s));
    qunsetenv("TZ");
    tzset();
}

struct BodyCase
{
    const char* what;
    const char* body;
    const char* shown;
};

class ThreadPaneBodies : public ::testing::TestWithParam<BodyCase> {};

TEST_P(ThreadPaneBodies, TheLeadingQuoteIsDropped)
{
    EXPECT_EQ(cleanThreadMessageBody(QString::fromUtf8(GetParam().body)), QString::fromUtf8(GetParam().shown));
}

INSTANTIATE_TEST_SUITE_P(Table, ThreadPaneBodies, ::testing::Values(
    BodyCase{"plain text", "xin chào", "xin chào"},
    BodyCase{"empty", "", ""},
    BodyCase{"quote blank line answer", "> <@a:x> câu hỏi\n\n  trả lời  ", "trả lời"},
    BodyCase{"quote lines only", "> một\n> hai", "> một\n> hai"},
    BodyCase{"quote then answer line", "> câu hỏi\ntrả lời", "trả lời"},
    BodyCase{"indented quote lines", "> a\n   > b\nđáp", "đáp"},
    BodyCase{"blank line at the very end", "> a\n\n", "> a\n\n"}),
    CaseName{});

TEST(ThreadPaneUserColour, TheCodeUnitSumPicksThePaletteEntry)
{
    const AppThemeData theme;
    EXPECT_EQ(threadUserColor(u"An"_s, theme), QColor::fromRgba(0xFF0288D1));
    EXPECT_EQ(threadUserColor(QString(), theme), QColor::fromRgba(0xFF2E7D32));
    // 'B' + 'a' = 66 + 97 = 163, 163 % 8 = 3.
    EXPECT_EQ(threadUserColor(u"Ba"_s, theme), QColor::fromRgba(0xFFD84315));
}

} // namespace
} // namespace zv::test
