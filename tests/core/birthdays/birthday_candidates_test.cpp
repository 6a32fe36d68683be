#include "core/birthdays/birthday_candidates.h"
#include "core/matrix/social/social_profile_rules.h"
#include "host/services/settings_preferences.h"

#include <QCoroTimer>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>

using namespace Qt::StringLiterals;
using nlohmann::json;

namespace zv::birthdays {
namespace {

template <typename T>
T runTask(QCoro::Task<T> task)
{
    std::optional<T> result;
    bool done = false;
    auto waiter = [&]() -> QCoro::Task<void> {
        result = co_await std::move(task);
        done = true;
    }();
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    return std::move(*result);
}

MatrixProfile person(const QString& id, const QString& name, PeerAvailabilityStatus availability = PeerAvailabilityStatus::active)
{
    return MatrixProfile{id, name, u"https://x/"_s + id, availability};
}

TEST(CollectCandidatesTest, DirectoryThenRecordsLeavingHiddenInactiveAndNonUserKeysOut)
{
    const QList<MatrixProfile> directory{
        person(u"@an:x"_s, u"An Nguyễn - NV01 - Kế toán"_s),
        person(u"@an:x"_s, u"An again"_s),
        person(u"@away:x"_s, u"Away"_s, PeerAvailabilityStatus::deactivated),
        person(u"@hiddenprofile:x"_s, u"Hidden"_s),
        person(u"@hiddenrecord:x"_s, u"Hidden record"_s),
        person(u"@raw:x"_s, u""_s),
    };
    const UserRecords records{
        {u"@away:x"_s, json{{"birthday", "03/04"}, {"displayname", "Away Person - NV9"}}},
        {u"@hiddenrecord:x"_s, json{{"birthday", "01/01"}, {"birthday_hidden", "true"}}},
        {u"@onlyrecord:x"_s, json{{"full_name", " Bình Trần "}, {"birthday", "05/06"}}},
        {u"room-key"_s, json{{"birthday", "05/06"}}},
        {u"@an:x"_s, json{{"birthday", "09/09"}, {"full_name", "Record name"}}},
    };
    const auto profiles = [](const QString& id) -> json {
        if (id == u"@an:x"_s)
            return json{{"birthday", " 15/07 "}};
        if (id == u"@hiddenprofile:x"_s)
            return json{{"birthday", "15/07"}, {"birthday_hidden", true}};
        return json::object();
    };
    const auto candidates = collectBirthdayCandidates(directory, records, profiles);
    const QList<BirthdayCandidate> expected{
        {u"@an:x"_s, u"Record name"_s, u"https://x/@an:x"_s, u"15/07"_s},
        {u"@raw:x"_s, socialprofile::parseEmployeeDisplayParts(u""_s, u"@raw:x"_s).fullName, u"https://x/@raw:x"_s, u""_s},
        {u"@away:x"_s, u"Away Person"_s, std::nullopt, u"03/04"_s},
        {u"@onlyrecord:x"_s, u"Bình Trần"_s, std::nullopt, u"05/06"_s},
    };
    EXPECT_EQ(candidates, expected);
}

struct FetchLog
{
    int started = 0;
    int finished = 0;
    int inFlight = 0;
    int mostInFlight = 0;
    QList<int> batchSizes;
};

TEST(EnrichBirthdaysTest, SixHundredMissingGiveFiveHundredFetchesInBatchesOfSixteen)
{
    QList<BirthdayCandidate> candidates;
    for (int i = 0; i < 600; ++i)
        candidates.append({u"@u%1:x"_s.arg(i), u"U%1"_s.arg(i), std::nullopt, i == 0 ? u"01/01"_s : u"?"_s});
    // One candidate's text is in the cache, one cached text does not parse.
    const QMap<QString, QString> cache{{u"@u1:x"_s, u"02/02"_s}, {u"@u2:x"_s, u"mai"_s}};
    auto log = std::make_shared<FetchLog>();
    const BirthdayFetch fetch = [log](QString userId) -> QCoro::Task<std::optional<QString>> {
        if (log->inFlight == 0)
            log->batchSizes.append(0);
        ++log->started;
        ++log->inFlight;
        ++log->batchSizes.back();
        log->mostInFlight = std::max(log->mostInFlight, log->inFlight);
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(0);
        co_await timer;
        --log->inFlight;
        ++log->finished;
        if (userId == u"@u3:x"_s)
            co_return u" 03/03 "_s;
        if (userId == u"@u4:x"_s)
            co_return u"không"_s;
        co_return std::nullopt;
    };
    const auto enriched = runTask(enrichBirthdays(candidates, cache, fetch));
    EXPECT_EQ(log->started, 500);
    EXPECT_EQ(log->mostInFlight, 16);
    ASSERT_EQ(log->batchSizes.size(), 32);
    EXPECT_EQ(log->batchSizes.back(), 4);
    EXPECT_EQ(enriched.candidates[0].rawBirthday, u"01/01"_s);
    EXPECT_EQ(enriched.candidates[1].rawBirthday, u"02/02"_s);
    EXPECT_EQ(enriched.candidates[3].rawBirthday, u"03/03"_s);
    EXPECT_EQ(enriched.candidates[4].rawBirthday, u"?"_s);
    EXPECT_EQ(enriched.fetched, (QMap<QString, QString>{{u"@u3:x"_s, u"03/03"_s}}));
}

class ProvidersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.isValid());
        sources_.ownUserId = [] { return u"@me:x"_s; };
        sources_.socialProfile = [this](const QString& id) { return profiles_.value(id, json::object()); };
        sources_.loadRecords = []() -> QCoro::Task<UserRecords> { co_return UserRecords{}; };
        sources_.fetchVanuProfile = [this](QString id) -> QCoro::Task<std::optional<json>> {
            fetchedIds_.append(id);
            if (const auto it = vanu_.constFind(id); it != vanu_.constEnd())
                co_return *it;
            co_return std::nullopt;
        };
        sources_.prefs = std::make_shared<platform::prefs::Preferences>(
            std::make_shared<host::SettingsPreferences>(folder_.filePath(u"p.ini"_s)));
        sources_.now = [] { return QDateTime(QDate(2026, 6, 1), QTime(9, 0)); };
    }

    QTemporaryDir folder_;
    BirthdaySources sources_;
    QHash<QString, json> profiles_;
    QHash<QString, json> vanu_;
    QStringList fetchedIds_;
};

TEST_F(ProvidersTest, AFetchedBirthdayIsCachedAndTheCachedListUsesItWithoutTheNetwork)
{
    profiles_[u"@a:x"_s] = json{{"birthday", "02/06"}, {"full_name", "An"}};
    vanu_[u"@b:x"_s] = json{{"birthday", "03/06"}};
    vanu_[u"@c:x"_s] = json{{"birthday", "03/06"}, {"birthday_hidden", true}};
    const QList<MatrixProfile> directory{person(u"@a:x"_s, u"An"_s), person(u"@b:x"_s, u"Bình"_s),
                                         person(u"@c:x"_s, u"Châu"_s), person(u"@me:x"_s, u"Me"_s)};
    const auto cachedFirst = runTask(computeBirthdays(sources_, directory, false));
    EXPECT_EQ(cachedFirst.size(), 1);
    EXPECT_TRUE(fetchedIds_.isEmpty());

    const auto full = runTask(computeBirthdays(sources_, directory, true));
    QStringList ids;
    for (const auto& p : full)
        ids.append(p.userId);
    EXPECT_EQ(ids, (QStringList{u"@a:x"_s, u"@b:x"_s}));
    // The one with a parsable profile text is never fetched.
    EXPECT_FALSE(fetchedIds_.contains(u"@a:x"_s));

    fetchedIds_.clear();
    const auto cachedAfter = runTask(computeBirthdays(sources_, directory, false));
    EXPECT_EQ(cachedAfter.size(), 2);
    EXPECT_TRUE(fetchedIds_.isEmpty());
}

TEST_F(ProvidersTest, ThePeerBannerValueIsNoneForOneselfHiddenOrMoreThanSevenDaysAway)
{
    profiles_[u"@soon:x"_s] = json{{"birthday", "08/06"}, {"displayname", "Sớm Lê - NV2 - Kho"}};
    profiles_[u"@far:x"_s] = json{{"birthday", "09/06"}};
    profiles_[u"@hid:x"_s] = json{{"birthday", "02/06"}, {"birthday_hidden", "true"}};
    profiles_[u"@me:x"_s] = json{{"birthday", "01/06"}};
    vanu_[u"@remote:x"_s] = json{{"birthday", "1990-06-03"}};

    const auto soon = runTask(peerBirthday(sources_, u" @soon:x "_s));
    ASSERT_TRUE(soon.has_value());
    EXPECT_EQ(soon->displayName, u"Sớm Lê"_s);
    EXPECT_EQ(soon->daysUntil, 7);
    EXPECT_FALSE(runTask(peerBirthday(sources_, u"@far:x"_s)).has_value());
    EXPECT_FALSE(runTask(peerBirthday(sources_, u"@hid:x"_s)).has_value());
    EXPECT_FALSE(runTask(peerBirthday(sources_, u"@me:x"_s)).has_value());

    const auto remote = runTask(peerBirthday(sources_, u"@remote:x"_s));
    ASSERT_TRUE(remote.has_value());
    EXPECT_EQ(remote->daysUntil, 2);
    EXPECT_EQ(BirthdayService::loadBirthdayCache(*sources_.prefs, sources_.now()).value(u"@remote:x"_s),
              u"1990-06-03"_s);

    sources_.ownUserId = [] { return QString(); };
    EXPECT_FALSE(runTask(peerBirthday(sources_, u"@soon:x"_s)).has_value());
    EXPECT_TRUE(runTask(computeBirthdays(sources_, {person(u"@soon:x"_s, u"S"_s)}, true)).isEmpty());
}

} // namespace
} // namespace zv::birthdays
