#include "core/time/micro_date_time.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

qint64 localMicros(int year, int month, int day, int h, int m, int s, int ms, int us)
{
    return QDateTime(QDate(year, month, day), QTime(h, m, s, ms)).toMSecsSinceEpoch() * 1000 + us;
}

struct IsoCase {
    const char* name;
    int millisecond;
    int microsecond;
    bool utc;
    const char* text;
};

class MicroDateTimeIso : public ::testing::TestWithParam<IsoCase> {};

TEST_P(MicroDateTimeIso, WritesMicrosecondsOnlyWhenNotZero)
{
    const auto& c = GetParam();
    const qint64 micros = c.utc
        ? QDateTime(QDate(2024, 3, 5), QTime(9, 7, 3, c.millisecond), Qt::UTC).toMSecsSinceEpoch() * 1000 + c.microsecond
        : localMicros(2024, 3, 5, 9, 7, 3, c.millisecond, c.microsecond);
    EXPECT_EQ(zv::MicroDateTime::fromMicrosecondsSinceEpoch(micros, c.utc).toIso8601String(),
        QString::fromUtf8(c.text));
}

INSTANTIATE_TEST_SUITE_P(Table, MicroDateTimeIso,
    ::testing::Values(IsoCase{"WholeMilliseconds", 123, 0, false, "2024-03-05T09:07:03.123"},
        IsoCase{"Microseconds", 123, 456, false, "2024-03-05T09:07:03.123456"},
        IsoCase{"MicrosecondsAfterZeroMilliseconds", 0, 7, false, "2024-03-05T09:07:03.000007"},
        IsoCase{"Utc", 123, 456, true, "2024-03-05T09:07:03.123456Z"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MicroDateTime, SplitsTimesBeforeTheEpochDownward)
{
    const auto justBefore = zv::MicroDateTime::fromMicrosecondsSinceEpoch(-1, true);
    EXPECT_EQ(justBefore.microsecond(), 999);
    EXPECT_EQ(justBefore.toIso8601String(), u"1969-12-31T23:59:59.999999Z"_s);
}

TEST(MicroDateTime, SubtractsToMicroseconds)
{
    const auto start = zv::MicroDateTime::fromMicrosecondsSinceEpoch(localMicros(2024, 1, 1, 0, 0, 0, 0, 0));
    const auto later = start + std::chrono::microseconds(125'000'001);
    EXPECT_EQ((later - start).count(), 125'000'001);
    EXPECT_FALSE(later.isUtc());
}

} // namespace

namespace {

qint64 utcMicros(int year, int month, int day, int h, int m, int s, int ms, int us)
{
    return QDateTime(QDate(year, month, day), QTime(h, m, s, ms), Qt::UTC).toMSecsSinceEpoch() * 1000 + us;
}

struct ReadCase {
    const char* text;
    qint64 micros; // -1: not a date
    bool utc;
};

class MicroDateTimeRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(MicroDateTimeRead, ReadsTheIsoFormsAndRefusesTheRest)
{
    const auto& c = GetParam();
    const auto read = zv::MicroDateTime::fromIso8601String(QString::fromUtf8(c.text));
    if (c.micros < 0) {
        EXPECT_FALSE(read) << c.text;
        return;
    }
    ASSERT_TRUE(read) << c.text;
    EXPECT_EQ(read->microsecondsSinceEpoch(), c.micros) << c.text;
    EXPECT_EQ(read->isUtc(), c.utc) << c.text;
}

INSTANTIATE_TEST_SUITE_P(Table, MicroDateTimeRead,
    ::testing::Values(ReadCase{"2024-03-05T14:07:09.120", localMicros(2024, 3, 5, 14, 7, 9, 120, 0), false},
        ReadCase{"2024-03-05T14:07:09.120456", localMicros(2024, 3, 5, 14, 7, 9, 120, 456), false},
        ReadCase{"2024-03-05 14:07", localMicros(2024, 3, 5, 14, 7, 0, 0, 0), false},
        ReadCase{"2024-03-05", localMicros(2024, 3, 5, 0, 0, 0, 0, 0), false},
        ReadCase{"20240305T140709,5", localMicros(2024, 3, 5, 14, 7, 9, 500, 0), false},
        ReadCase{"2024-03-05T14:07:09.1234567Z", utcMicros(2024, 3, 5, 14, 7, 9, 123, 456), true},
        ReadCase{"2024-03-05T14:07:09+07:00", utcMicros(2024, 3, 5, 7, 7, 9, 0, 0), true},
        ReadCase{"2024-03-05T01:00-0230", utcMicros(2024, 3, 5, 3, 30, 0, 0, 0), true},
        ReadCase{"", -1, false}, ReadCase{"soon", -1, false}, ReadCase{"2024-02-30", -1, false},
        ReadCase{"2024-03-05T25:00", -1, false}, ReadCase{"2024-03-05T14:07:09 trailing", -1, false}));

TEST(MicroDateTime, ATimeWrittenAndReadBackIsTheSameInstant)
{
    const auto written = zv::MicroDateTime::fromMicrosecondsSinceEpoch(localMicros(2026, 12, 16, 19, 5, 1, 2, 3));
    EXPECT_EQ(zv::MicroDateTime::fromIso8601String(written.toIso8601String()), written);
}

} // namespace
