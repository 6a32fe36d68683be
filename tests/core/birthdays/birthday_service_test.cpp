#include "core/birthdays/birthday_service.h"
#include "host/services/settings_preferences.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using namespace Qt::StringLiterals;

namespace zv::birthdays {
namespace {

// Sets the process time zone for one test and puts the previous one back.
class ScopedTimeZone
{
public:
    explicit ScopedTimeZone(const char* zone)
    {
        if (const char* old = std::getenv("TZ"))
            previous_ = QByteArray(old);
        qputenv("TZ", zone);
        tzset();
    }
    ~ScopedTimeZone()
    {
        if (previous_)
            qputenv("TZ", *previous_);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    std::optional<QByteArray> previous_;
};

QDateTime local(int y, int m, int d, int hh = 12, int mm = 0, int ss = 0, int ms = 0)
{
    return QDateTime(QDate(y, m, d), QTime(hh, mm, ss, ms), Qt::LocalTime);
}

// --- parse ---

struct ParseCase
{
    const char* name;
    QString text;
    std::optional<BirthdayDate> expected;
};

class Parse : public ::testing::TestWithParam<ParseCase>
{
};

TEST_P(Parse, GivesTheDateOrNone)
{
    const auto result = BirthdayService::parse(GetParam().text);
    ASSERT_EQ(result.has_value(), GetParam().expected.has_value()) << GetParam().text.toStdString();
    if (result)
        EXPECT_EQ(result->toString(), GetParam().expected->toString());
}

INSTANTIATE_TEST_SUITE_P(
    Table, Parse,
    ::testing::Values(
        ParseCase{"Iso", u"1990-07-15"_s, BirthdayDate(15, 7, 1990)},
        ParseCase{"IsoShort", u"1990-7-5"_s, BirthdayDate(5, 7, 1990)},
        ParseCase{"IsoWithZone", u"1990-07-15T00:00:00Z"_s, BirthdayDate(15, 7, 1990)},
        ParseCase{"IsoWithTime", u"1990-07-15 08:30"_s, BirthdayDate(15, 7, 1990)},
        ParseCase{"IsoSlashes", u"1990/07/15"_s, std::nullopt},
        ParseCase{"Slash", u"15/07"_s, BirthdayDate(15, 7)},
        ParseCase{"Dot", u"15.07"_s, BirthdayDate(15, 7)},
        ParseCase{"Dash", u"15-07"_s, BirthdayDate(15, 7)},
        ParseCase{"SlashYear", u"15/07/1990"_s, BirthdayDate(15, 7, 1990)},
        ParseCase{"MixedSeparators", u"5/7.1990"_s, BirthdayDate(5, 7, 1990)},
        ParseCase{"MonthFirst", u"07/15"_s, std::nullopt},
        ParseCase{"LeapDayNoYear", u"29/02"_s, BirthdayDate(29, 2)},
        ParseCase{"LeapDayLeapYear", u"29/02/2024"_s, BirthdayDate(29, 2, 2024)},
        ParseCase{"LeapDayCommonYear", u"29/02/2023"_s, std::nullopt},
        ParseCase{"April31", u"31/04"_s, std::nullopt},
        ParseCase{"DayZero", u"0/5"_s, std::nullopt},
        ParseCase{"Month13", u"5/13"_s, std::nullopt},
        ParseCase{"YearTooEarly", u"15/07/1899"_s, std::nullopt},
        ParseCase{"YearTooLate", u"15/07/2101"_s, std::nullopt},
        ParseCase{"YearEdges", u"15/07/2100"_s, BirthdayDate(15, 7, 2100)},
        ParseCase{"Spaces", u"  15/07 \t"_s, BirthdayDate(15, 7)},
        ParseCase{"Empty", u"   "_s, std::nullopt},
        ParseCase{"Words", u"mười lăm tháng bảy"_s, std::nullopt},
        ParseCase{"OtherDigits", u"١٥/٠٧"_s, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BirthdayDateTest, LabelTextAndEquality)
{
    EXPECT_EQ(BirthdayDate(5, 3).dayMonthLabel(), u"05/03"_s);
    EXPECT_EQ(BirthdayDate(5, 3).toString(), u"BirthdayDate(5/3/-)"_s);
    EXPECT_EQ(BirthdayDate(5, 3, 1990).toString(), u"BirthdayDate(5/3/1990)"_s);
    EXPECT_EQ(BirthdayDate(5, 3), BirthdayDate(5, 3));
    EXPECT_NE(BirthdayDate(5, 3), BirthdayDate(5, 3, 1990));
    EXPECT_EQ(qHash(BirthdayDate(5, 3, 1990)), qHash(BirthdayDate(5, 3, 1990)));
}

TEST(OccurrenceTest, TheTwentyNinthOfFebruaryFallsOnTheTwentyEighthInACommonYear)
{
    EXPECT_EQ(BirthdayService::occurrenceIn(BirthdayDate(29, 2), 2026), QDate(2026, 2, 28));
    EXPECT_EQ(BirthdayService::occurrenceIn(BirthdayDate(29, 2), 2028), QDate(2028, 2, 29));
}

// --- daysUntil, each row in its own time zone ---

struct DaysCase
{
    const char* name;
    const char* zone;
    BirthdayDate date;
    QDateTime (*now)();
    int expected;
};

class DaysUntil : public ::testing::TestWithParam<DaysCase>
{
};

TEST_P(DaysUntil, CountsCalendarDays)
{
    const ScopedTimeZone zone(GetParam().zone);
    EXPECT_EQ(BirthdayService::daysUntil(GetParam().date, GetParam().now()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DaysUntil,
    ::testing::Values(
        DaysCase{"Today", "Asia/Ho_Chi_Minh", BirthdayDate(15, 7, 1990), [] { return local(2026, 7, 15, 0, 0); }, 0},
        DaysCase{"TodayLateEvening", "Asia/Ho_Chi_Minh", BirthdayDate(15, 7), [] { return local(2026, 7, 15, 23, 59); }, 0},
        DaysCase{"YesterdayAcrossALeapDay", "Asia/Ho_Chi_Minh", BirthdayDate(14, 7), [] { return local(2027, 7, 15); }, 365},
        DaysCase{"Yesterday", "Asia/Ho_Chi_Minh", BirthdayDate(14, 7), [] { return local(2026, 7, 15); }, 364},
        DaysCase{"YearEnd", "Asia/Ho_Chi_Minh", BirthdayDate(1, 1), [] { return local(2026, 12, 31, 23, 30); }, 1},
        DaysCase{"LeapDayInACommonYear", "Asia/Ho_Chi_Minh", BirthdayDate(29, 2), [] { return local(2026, 2, 20); }, 8},
        DaysCase{"AcrossSpringForwardBerlin", "Europe/Berlin", BirthdayDate(30, 3), [] { return local(2026, 3, 28, 0, 30); }, 2},
        DaysCase{"AcrossFallBackBerlin", "Europe/Berlin", BirthdayDate(26, 10), [] { return local(2026, 10, 24, 23, 30); }, 2},
        DaysCase{"AcrossSpringForwardNewYork", "America/New_York", BirthdayDate(9, 3), [] { return local(2026, 3, 7, 23, 59); }, 2},
        DaysCase{"DayOfTheChangeNewYork", "America/New_York", BirthdayDate(8, 3), [] { return local(2026, 3, 8, 3, 30); }, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// --- upcoming ---

TEST(UpcomingTest, KeepsThirtyDaysDropsOwnAndLaterDuplicatesOrdersByDaysThenNameIgnoringCase)
{
    const ScopedTimeZone zone("Asia/Ho_Chi_Minh");
    const QDateTime now = local(2026, 6, 1);
    const QString own = u"@me:example.org"_s;
    const QList<BirthdayCandidate> candidates{
        {u" @far:example.org "_s, u"Far"_s, std::nullopt, u"02/07"_s},      // 31 days: out
        {u"@edge:example.org"_s, u"Edge"_s, std::nullopt, u"01/07"_s},      // 30 days: in
        {own, u"Me"_s, std::nullopt, u"01/06"_s},                           // own: out
        {u"@dup:example.org"_s, u"First"_s, std::nullopt, u"không rõ"_s},   // first of its id wins, unparsable
        {u"@dup:example.org"_s, u"Second"_s, std::nullopt, u"01/06"_s},
        {u"@b:example.org"_s, u"bình"_s, u"mxc://x/b"_s, u"03/06"_s},
        {u"@a:example.org"_s, u"An"_s, std::nullopt, u"1990-06-03"_s},
        {u"@c:example.org"_s, u"Châu"_s, std::nullopt, u"03-06"_s},
        {u"  "_s, u"Blank"_s, std::nullopt, u"01/06"_s},
    };
    const auto people = BirthdayService::upcoming(candidates, own, now);
    QStringList ids;
    for (const auto& person : people)
        ids.append(person.userId);
    EXPECT_EQ(ids, (QStringList{u"@a:example.org"_s, u"@b:example.org"_s, u"@c:example.org"_s,
                                u"@edge:example.org"_s}));
    ASSERT_EQ(people.size(), 4);
    EXPECT_EQ(people[1].avatarUrl, std::optional<QString>(u"mxc://x/b"_s));
    EXPECT_EQ(people[0].daysUntil, 2);
    EXPECT_EQ(people[3].daysUntil, 30);
}

// --- stored values, over a real INI file ---

class StoreTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(folder_.isValid()); }

    BirthdayService::Preferences reopened() const
    {
        return BirthdayService::Preferences(std::make_shared<host::SettingsPreferences>(path_));
    }

    QTemporaryDir folder_;
    QString path_ = folder_.filePath(u"preferences.ini"_s);
    BirthdayService::Preferences prefs_{std::make_shared<host::SettingsPreferences>(path_)};
};

TEST_F(StoreTest, ACacheMemberSevenDaysOldToTheMillisecondIsLiveOneMillisecondOlderIsNot)
{
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'800'000'000'000);
    const qint64 nowMs = now.toMSecsSinceEpoch();
    const QJsonObject stored{
        {u"@edge:x"_s, QJsonObject{{u"b"_s, u"01/02"_s}, {u"t"_s, nowMs - BirthdayService::kCacheLifetimeMs}}},
        {u"@old:x"_s, QJsonObject{{u"b"_s, u"01/03"_s}, {u"t"_s, nowMs - BirthdayService::kCacheLifetimeMs - 1}}},
        {u"@number:x"_s, QJsonObject{{u"b"_s, 105}, {u"t"_s, nowMs}}},
        {u"@textTime:x"_s, QJsonObject{{u"b"_s, u"01/04"_s}, {u"t"_s, u"now"_s}}},
        {u"@flat:x"_s, u"01/05"_s},
    };
    ASSERT_TRUE(prefs_.setRawString(BirthdayService::cacheKey(),
                                    QJsonDocument(stored).toJson(QJsonDocument::Compact).toStdString()));
    EXPECT_EQ(BirthdayService::loadBirthdayCache(prefs_, now), (QMap<QString, QString>{{u"@edge:x"_s, u"01/02"_s}}));

    // A write keeps the live member as it was, purges the rest and stamps the new one with the time handed in.
    const QDateTime later = now.addMSecs(10);
    ASSERT_TRUE(BirthdayService::putBirthdayCache(prefs_, {{u"@new:x"_s, u"09/09"_s}}, now));
    const QJsonObject written =
        QJsonDocument::fromJson(QByteArray::fromStdString(reopened().getRawString(BirthdayService::cacheKey())))
            .object();
    EXPECT_EQ(written.keys(), (QStringList{u"@edge:x"_s, u"@new:x"_s}));
    EXPECT_EQ(written[u"@edge:x"_s].toObject()[u"t"_s].toInteger(), nowMs - BirthdayService::kCacheLifetimeMs);
    EXPECT_EQ(written[u"@new:x"_s].toObject()[u"t"_s].toInteger(), nowMs);
    EXPECT_EQ(BirthdayService::loadBirthdayCache(reopened(), later).keys(), (QStringList{u"@new:x"_s}));
}

TEST_F(StoreTest, ACacheThatIsNotAnObjectReadsEmptyAndIsReplacedByTheNextWrite)
{
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'800'000'000'000);
    for (const char* raw : {"[1,2]", "{not json", "\"text\""}) {
        ASSERT_TRUE(prefs_.setRawString(BirthdayService::cacheKey(), raw));
        EXPECT_TRUE(BirthdayService::loadBirthdayCache(prefs_, now).isEmpty()) << raw;
    }
    ASSERT_TRUE(BirthdayService::putBirthdayCache(prefs_, {{u"@a:x"_s, u"01/01"_s}}, now));
    EXPECT_EQ(BirthdayService::loadBirthdayCache(reopened(), now).value(u"@a:x"_s), u"01/01"_s);
}

TEST_F(StoreTest, MarkSentKeepsLastYearDropsOlderAndBadTokensAndAddsOneTokenAPeer)
{
    const QString own = u"@me:example.org"_s;
    ASSERT_TRUE(prefs_.setStringList(BirthdayService::sentKey(own),
                                     {u"2025|@old:x"_s, u"2024|@older:x"_s, u"abc|@bad:x"_s, u"2026|@peer:x"_s}));
    const QDateTime now = local(2026, 5, 1);
    ASSERT_TRUE(BirthdayService::markSent(prefs_, own, u"@peer:x"_s, now));
    EXPECT_EQ(reopened().getStringList(BirthdayService::sentKey(own)), (QStringList{u"2025|@old:x"_s, u"2026|@peer:x"_s}));
    ASSERT_TRUE(BirthdayService::markSent(prefs_, own, u"@new:x"_s, now));
    EXPECT_EQ(BirthdayService::sentThisYear(reopened(), own, 2026), (QSet<QString>{u"@peer:x"_s, u"@new:x"_s}));
    EXPECT_EQ(BirthdayService::sentThisYear(reopened(), own, 2025), (QSet<QString>{u"@old:x"_s}));
    EXPECT_TRUE(BirthdayService::sentThisYear(reopened(), u"@other:x"_s, 2026).isEmpty());
}

TEST_F(StoreTest, ABannerHiddenAtOneMinuteToMidnightShowsAgainAtMidnightAlsoAfterARestart)
{
    const ScopedTimeZone zone("Asia/Ho_Chi_Minh");
    const QString own = u"@me:example.org"_s;
    const QString peer = u"@peer:example.org"_s;
    const QDateTime late = local(2026, 3, 5, 23, 59);
    EXPECT_EQ(BirthdayService::dayToken(late), u"2026-03-05"_s);
    ASSERT_TRUE(BirthdayService::dismissBanner(prefs_, own, late));
    ASSERT_TRUE(BirthdayService::dismissChatBanner(prefs_, own, peer, late));

    const auto restarted = reopened();
    EXPECT_TRUE(BirthdayService::bannerDismissedOn(restarted, own, late.addSecs(59)));
    EXPECT_TRUE(BirthdayService::chatBannerDismissedOn(restarted, own, peer, late.addSecs(59)));
    EXPECT_FALSE(BirthdayService::bannerDismissedOn(restarted, own, local(2026, 3, 6, 0, 0)));
    EXPECT_FALSE(BirthdayService::chatBannerDismissedOn(restarted, own, peer, local(2026, 3, 6, 0, 0)));
    // Per account and per peer.
    EXPECT_FALSE(BirthdayService::bannerDismissedOn(restarted, u"@other:example.org"_s, late));
    EXPECT_FALSE(BirthdayService::chatBannerDismissedOn(restarted, own, u"@else:example.org"_s, late));
    EXPECT_EQ(BirthdayService::chatDismissKey(own, peer),
              u"vanu_birthday_chat_dismissed_v1_@me:example.org__@peer:example.org"_s);
}

} // namespace
} // namespace zv::birthdays
