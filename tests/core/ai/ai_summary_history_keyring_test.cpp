// The chat summaries kept per user in their encrypted vault, over a real preferences file and the real Secret
// Service of the keyring fixture: newest first and at most two hundred, nothing in the clear, lenient reading,
// the search, and the holder the summary history screen reads.
#include "core/ai/ai_summary_history_service.h"
#include "core/matrix/providers/matrix_session_providers.h"
#include "core/storage/encrypted_json_vault.h"
#include "host/services/registrations.h"
#include "host/services/settings_preferences.h"
#include "platform/securestore/secure_store.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"
#include "platform/state/provider_container.h"
#include "tests/support/run_task.h"
#include "tests/support/wait_until.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <ostream>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

using test::runTask;

class SummaryHistoryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.isValid());
        host::registerSecureStorage(registry_.registrarFor(platform::names::secureStorage));
        secrets_ = platform::SecureStore(registry_.require<platform::SecureStorageService>(platform::names::secureStorage));
    }

    void TearDown() override
    {
        EncryptedJsonVault vault = vaultOver(preferences_);
        for (const QString& user : users_)
            runTask(secrets_.remove(u"vanu_vault_key_v1_"_s + vault.namespaceFor(user)));
    }

    // A user of this test alone, so runs in parallel never share a keyring item.
    QString newUser()
    {
        users_.push_back(u"@sum-"_s + QUuid::createUuid().toString(QUuid::Id128) + u":hs.test"_s);
        return users_.back();
    }

    EncryptedJsonVault vaultOver(std::shared_ptr<host::SettingsPreferences> preferences) const
    {
        return EncryptedJsonVault(u"ai_summary_history"_s, PreferenceDraftStorage(std::move(preferences)),
                                  SecureDraftKeys(secrets_));
    }

    std::unique_ptr<AISummaryHistoryService> service(std::shared_ptr<host::SettingsPreferences> preferences = {})
    {
        auto vault = std::make_unique<EncryptedJsonVault>(u"ai_summary_history"_s,
            PreferenceDraftStorage(preferences ? preferences : preferences_), SecureDraftKeys(secrets_));
        return std::make_unique<AISummaryHistoryService>(std::move(vault), [this] { return now_; });
    }

    QByteArray iniText() const
    {
        QFile file(iniPath_);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static nlohmann::json stored(const char* id, qint64 at)
    {
        return {{"id", id}, {"roomId", "!r:hs.test"}, {"roomName", "Phòng"}, {"at", at}, {"count", 3},
                {"content", std::string("tóm tắt ") + id}};
    }

    QTemporaryDir folder_;
    QString iniPath_ = folder_.filePath(u"preferences.ini"_s);
    std::shared_ptr<host::SettingsPreferences> preferences_ = std::make_shared<host::SettingsPreferences>(iniPath_);
    platform::PlatformRegistry registry_;
    platform::SecureStore secrets_;
    std::vector<QString> users_;
    QDateTime now_ = QDateTime(QDate(2026, 11, 3), QTime(9, 30));
};

TEST_F(SummaryHistoryTest, AnAddedSummaryIsKeptSealedNewestFirstAndTold)
{
    const QString user = newUser();
    auto history = service();
    QSignalSpy changes(history.get(), &AISummaryHistoryService::changes);
    const auto first = runTask(history->add(u"  zv-sum-01 họp quý ba dời sang thứ sáu  "_s, 25, u"!a:hs.test"_s,
                                            u"Phòng kế toán"_s, user));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->content, u"zv-sum-01 họp quý ba dời sang thứ sáu"_s);
    EXPECT_EQ(first->at, now_);
    EXPECT_EQ(first->count, 25);
    EXPECT_EQ(first->roomName, u"Phòng kế toán"_s);
    EXPECT_FALSE(QUuid::fromString(first->id).isNull());
    EXPECT_EQ(QUuid::fromString(first->id).version(), QUuid::Random);
    now_ = now_.addSecs(60);
    const auto second = runTask(history->add(u"zv-sum-02 lịch giao hàng"_s, 4, u"!b:hs.test"_s, u"Kho"_s, user));
    ASSERT_TRUE(second);
    ASSERT_EQ(changes.size(), 2);
    EXPECT_EQ(changes.at(1).at(0).toString(), user);

    // A new service over the same files reads both back, newest first.
    const auto loaded = runTask(service()->load(user));
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[0], *second);
    EXPECT_EQ(loaded[1], *first);
    EXPECT_TRUE(runTask(service()->load(newUser())).empty()) << "another user has nothing";

    const QByteArray ini = iniText();
    ASSERT_FALSE(ini.isEmpty());
    for (const QString& clear : {u"zv-sum-01"_s, u"Phòng kế toán"_s, u"!a:hs.test"_s, user, u"ai_summary_history"_s})
        EXPECT_FALSE(ini.contains(clear.toUtf8())) << clear.toStdString();
}

struct NothingStoredCase
{
    const char* name;
    const char* user; // "" for none, "new" for a fresh user
    const char* content;
};

void PrintTo(const NothingStoredCase& c, std::ostream* os)
{
    *os << c.name;
}

class NothingStored : public SummaryHistoryTest, public ::testing::WithParamInterface<NothingStoredCase>
{
};

TEST_P(NothingStored, StoresNothingAndTellsNobody)
{
    const NothingStoredCase& c = GetParam();
    const QString user = QByteArray(c.user) == "new" ? newUser() : QString::fromUtf8(c.user);
    auto history = service();
    QSignalSpy changes(history.get(), &AISummaryHistoryService::changes);
    EXPECT_EQ(runTask(history->add(QString::fromUtf8(c.content), 3, u"!r:hs.test"_s, u"P"_s, user)), std::nullopt);
    EXPECT_EQ(changes.size(), 0);
    EXPECT_FALSE(iniText().contains("vanu_vault_v1_"));
}

INSTANTIATE_TEST_SUITE_P(Table, NothingStored, ::testing::Values(
    NothingStoredCase{"white_space_only", "new", " \n\t "},
    NothingStoredCase{"empty_content", "new", ""},
    NothingStoredCase{"no_user", "", "một bản tóm tắt"}));

// A write that the preferences refuse (a folder that cannot be made) is logged and answered with nothing.
TEST_F(SummaryHistoryTest, AFailedWriteAnswersNothingAndTellsNobody)
{
    QFile blocker(folder_.filePath(u"blocker"_s));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto history = service(std::make_shared<host::SettingsPreferences>(folder_.filePath(u"blocker/p.ini"_s)));
    QSignalSpy changes(history.get(), &AISummaryHistoryService::changes);
    EXPECT_EQ(runTask(history->add(u"không giữ được"_s, 1, u"!r:hs.test"_s, u"P"_s, newUser())), std::nullopt);
    EXPECT_EQ(changes.size(), 0);
}

// A record added while the clock was set back sorts below the newer ones; with two hundred stored, one more
// keeps the newest two hundred by time, so the back-dated one goes first.
TEST_F(SummaryHistoryTest, TheTwoHundredNewestByTimeAreKept)
{
    const QString user = newUser();
    const qint64 base = now_.toMSecsSinceEpoch();
    EncryptedJsonVault seeding = vaultOver(preferences_);
    runTask(seeding.update(user, [base](std::optional<nlohmann::json>) {
        nlohmann::json list = nlohmann::json::array();
        for (int i = 0; i < AISummaryHistoryService::kMaxRecords - 1; ++i)
            list.push_back(stored(("r" + std::to_string(i)).c_str(), base - 1000 * (i + 1)));
        return list;
    }));
    auto history = service();
    now_ = now_.addDays(-30); // the clock set back: older than every stored record
    const auto backdated = runTask(history->add(u"ghi lúc đồng hồ chậm"_s, 2, u"!r:hs.test"_s, u"P"_s, user));
    ASSERT_TRUE(backdated);
    auto records = runTask(history->load(user));
    ASSERT_EQ(records.size(), size_t(AISummaryHistoryService::kMaxRecords));
    EXPECT_EQ(records.front().id, u"r0"_s);
    EXPECT_EQ(records.back().id, backdated->id) << "the back-dated record sorts last";

    now_ = QDateTime(QDate(2026, 11, 4), QTime(8, 0));
    const auto newest = runTask(history->add(u"mới nhất"_s, 2, u"!r:hs.test"_s, u"P"_s, user));
    ASSERT_TRUE(newest);
    records = runTask(history->load(user));
    ASSERT_EQ(records.size(), size_t(AISummaryHistoryService::kMaxRecords));
    EXPECT_EQ(records.front().id, newest->id);
    EXPECT_EQ(records.back().id, u"r198"_s);
    EXPECT_TRUE(std::none_of(records.begin(), records.end(),
                             [&](const AISummaryRecord& r) { return r.id == backdated->id; }));
}

// Removing an unknown id rewrites the entry unchanged and still tells; a known one goes; clearing removes the
// entry and its key.
TEST_F(SummaryHistoryTest, RemoveAndClearRewriteTheEntryAndTell)
{
    const QString user = newUser();
    auto history = service();
    QSignalSpy changes(history.get(), &AISummaryHistoryService::changes);
    const auto kept = runTask(history->add(u"giữ lại"_s, 1, u"!r:hs.test"_s, u"P"_s, user));
    now_ = now_.addSecs(5);
    const auto gone = runTask(history->add(u"xoá đi"_s, 1, u"!r:hs.test"_s, u"P"_s, user));
    ASSERT_TRUE(kept && gone);

    runTask(history->remove(user, u"00000000-0000-4000-8000-00000000dead"_s));
    EXPECT_EQ(changes.size(), 3);
    EXPECT_EQ(runTask(history->load(user)).size(), 2u);
    runTask(history->remove(user, gone->id));
    EXPECT_EQ(changes.size(), 4);
    EXPECT_EQ(runTask(history->load(user)), std::vector<AISummaryRecord>{*kept});

    runTask(history->clear(user));
    EXPECT_EQ(changes.size(), 5);
    EXPECT_TRUE(runTask(history->load(user)).empty());
    EncryptedJsonVault vault = vaultOver(preferences_);
    EXPECT_EQ(runTask(secrets_.read(u"vanu_vault_key_v1_"_s + vault.namespaceFor(user))), std::nullopt);
}

struct ParseCase
{
    const char* name;
    const char* json;
    bool read;
    const char* roomId;
    const char* roomName;
    int count;
};

void PrintTo(const ParseCase& c, std::ostream* os)
{
    *os << c.name;
}

class RecordParse : public ::testing::TestWithParam<ParseCase>
{
};

TEST_P(RecordParse, ReadsWhatIsThereAndSkipsWhatLacksItsCore)
{
    const ParseCase& c = GetParam();
    const auto record = AISummaryRecord::tryParse(nlohmann::json::parse(c.json));
    ASSERT_EQ(record.has_value(), c.read);
    if (!record)
        return;
    EXPECT_EQ(record->roomId, QString::fromUtf8(c.roomId));
    EXPECT_EQ(record->roomName, QString::fromUtf8(c.roomName));
    EXPECT_EQ(record->count, c.count);
    EXPECT_EQ(record->at, QDateTime::fromMSecsSinceEpoch(1700000000000));
    EXPECT_EQ(record->content, u"nội dung"_s);
    EXPECT_EQ(AISummaryRecord::tryParse(record->toJson()), record) << "what it writes reads back the same";
}

INSTANTIATE_TEST_SUITE_P(Table, RecordParse, ::testing::Values(
    ParseCase{"whole", R"({"id":"a","roomId":"!r:x","roomName":"P","at":1700000000000,"count":7,"content":"nội dung"})",
              true, "!r:x", "P", 7},
    ParseCase{"no_room_name_or_count", R"({"id":"a","roomId":"!r:x","at":1700000000000,"content":"nội dung"})",
              true, "!r:x", "", 0},
    ParseCase{"room_values_as_text_count_truncated",
              R"({"id":"a","roomId":5,"roomName":true,"at":1700000000000,"count":2.9,"content":"nội dung"})",
              true, "5", "true", 2},
    ParseCase{"count_not_a_number", R"({"id":"a","at":1700000000000,"count":"7","content":"nội dung"})",
              true, "", "", 0},
    ParseCase{"no_id", R"({"at":1700000000000,"content":"nội dung"})", false, "", "", 0},
    ParseCase{"id_not_text", R"({"id":1,"at":1700000000000,"content":"nội dung"})", false, "", "", 0},
    ParseCase{"time_as_text", R"({"id":"a","at":"2026-01-01","content":"nội dung"})", false, "", "", 0},
    ParseCase{"time_as_float", R"({"id":"a","at":1700000000000.5,"content":"nội dung"})", false, "", "", 0},
    ParseCase{"no_content", R"({"id":"a","at":1700000000000})", false, "", "", 0},
    ParseCase{"not_an_object", R"(["a"])", false, "", "", 0}));

struct FilterCase
{
    const char* name;
    const char* query;
    const char* roomId; // nullptr for every room
    std::vector<const char*> ids;
};

void PrintTo(const FilterCase& c, std::ostream* os)
{
    *os << c.name;
}

class SummaryFilter : public ::testing::TestWithParam<FilterCase>
{
};

TEST_P(SummaryFilter, KeepsTheMatchingRecordsInOrder)
{
    auto record = [](const char* id, const char* roomId, const char* roomName, const char* content) {
        AISummaryRecord r;
        r.id = QString::fromUtf8(id);
        r.roomId = QString::fromUtf8(roomId);
        r.roomName = QString::fromUtf8(roomName);
        r.content = QString::fromUtf8(content);
        return r;
    };
    const std::vector<AISummaryRecord> records = {
        record("1", "!a", "Dự án Sao Mai", "Cuộc họp sáng nay bàn ngân sách"),
        record("2", "!b", "Kho HỌP", "giao hàng"),
        record("3", "!a", "Dự án Sao Mai", "khách hàng mới"),
        record("4", "!c", "Kế toán", "Hop thường kỳ")};
    const FilterCase& c = GetParam();
    std::optional<QString> roomId;
    if (c.roomId)
        roomId = QString::fromUtf8(c.roomId);
    QStringList ids;
    for (const AISummaryRecord& r : filterSummaryRecords(records, QString::fromUtf8(c.query), roomId))
        ids << r.id;
    QStringList expected;
    for (const char* id : c.ids)
        expected << QString::fromUtf8(id);
    EXPECT_EQ(ids, expected);
}

INSTANTIATE_TEST_SUITE_P(Table, SummaryFilter, ::testing::Values(
    FilterCase{"query_between_spaces_any_case_keeps_diacritics", "  Họp ", nullptr, {"1", "2"}},
    FilterCase{"room_and_empty_query", "", "!a", {"1", "3"}},
    FilterCase{"room_and_query", "khách", "!a", {"3"}},
    FilterCase{"room_name_matches", "sao mai", nullptr, {"1", "3"}},
    FilterCase{"blank_query_every_room", " ", nullptr, {"1", "2", "3", "4"}},
    FilterCase{"nothing_matches", "lương", nullptr, {}}));

// The holder of the signed-in user's summaries: none until loaded, reloaded when the service reports a change
// of that user only, and rebuilt for another user; nobody signed in gives an empty list that ignores removals.
TEST_F(SummaryHistoryTest, TheHolderFollowsTheSignedInUserAndTheServicesChanges)
{
    const QString an = newUser();
    const QString binh = newUser();
    std::shared_ptr<AISummaryHistoryService> history = service();
    AISummaryHistoryService::setInstance(history);
    const std::unique_ptr<void, void (*)(void*)> restore(this, [](void*) { AISummaryHistoryService::setInstance(nullptr); });
    const auto ans = runTask(history->add(u"của An"_s, 1, u"!r:hs.test"_s, u"P"_s, an));
    ASSERT_TRUE(ans);

    std::optional<QString> signedIn;
    platform::state::ProviderContainer providers;
    providers.overrideWith(currentUserIdProvider, [&signedIn](platform::state::Ref&) { return signedIn; });
    EXPECT_EQ(providers.read(aiSummaryHistoryProvider).value(), std::vector<AISummaryRecord>{});
    runTask(providers.read(aiSummaryHistoryProvider).clear());
    runTask(providers.read(aiSummaryHistoryProvider).remove(ans->id));
    EXPECT_EQ(runTask(history->load(an)).size(), 1u) << "nobody signed in removes nothing";

    signedIn = an;
    providers.invalidate(currentUserIdProvider);
    EXPECT_EQ(providers.read(aiSummaryHistoryProvider).value(), std::nullopt) << "nothing before the first load";
    ASSERT_TRUE(test::waitUntil([&] { return providers.read(aiSummaryHistoryProvider).value().has_value(); }));
    EXPECT_EQ(providers.read(aiSummaryHistoryProvider).value(), std::vector<AISummaryRecord>{*ans});

    now_ = now_.addSecs(30);
    const auto second = runTask(history->add(u"thêm của An"_s, 2, u"!r:hs.test"_s, u"P"_s, an));
    ASSERT_TRUE(test::waitUntil([&] { return providers.read(aiSummaryHistoryProvider).value()->size() == 2u; }));
    EXPECT_EQ(providers.read(aiSummaryHistoryProvider).value()->front(), *second);

    // Bình's summary is told too, but An's holder stays as it was.
    QSignalSpy anChanged(&providers.read(aiSummaryHistoryProvider), &platform::state::StateHolderBase::changed);
    ASSERT_TRUE(runTask(history->add(u"của Bình"_s, 1, u"!r:hs.test"_s, u"P"_s, binh)));
    runTask(history->load(an));
    EXPECT_EQ(anChanged.size(), 0);

    runTask(providers.read(aiSummaryHistoryProvider).remove(ans->id));
    ASSERT_TRUE(test::waitUntil([&] { return providers.read(aiSummaryHistoryProvider).value()->size() == 1u; }));

    signedIn = binh;
    providers.invalidate(currentUserIdProvider);
    ASSERT_TRUE(test::waitUntil([&] { return providers.read(aiSummaryHistoryProvider).value().has_value(); }));
    ASSERT_EQ(providers.read(aiSummaryHistoryProvider).value()->size(), 1u);
    EXPECT_EQ(providers.read(aiSummaryHistoryProvider).value()->front().content, u"của Bình"_s);
    runTask(providers.read(aiSummaryHistoryProvider).clear());
    ASSERT_TRUE(test::waitUntil([&] { return providers.read(aiSummaryHistoryProvider).value()->empty(); }));
    EXPECT_EQ(runTask(history->load(an)).size(), 1u) << "Bình's clear leaves An's records";
}

} // namespace
} // namespace zv
