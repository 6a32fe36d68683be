#include "store_test_fixture.h"

#include "platform/db/database.h"
#include "platform/db/migration.h"
#include "platform/matrix/store/store_schema.h"
#include "tests/support/run_task.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace matrix::test {
namespace {

using zv::platform::db::Database;
using zv::platform::db::DatabaseError;

const auto kAccessToken = u"syt_YWxpY2U_secretAccessTokenBytes_0a1b2c"_s;
const auto kRefreshToken = u"syr_YWxpY2U_secretRefreshTokenBytes_3d4e5f"_s;

ClientRecord fullRecord()
{
    return {u"@alice:example.org"_s, u"DEVICEA"_s,    u"https://matrix.example.org"_s, kAccessToken,
            kRefreshToken,           1735689600000LL, u"pickled-olm-account-base64"_s};
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Everything SQLite may have written for the store: the main file and its side files.
QByteArray allStoreBytes(const QString& path)
{
    return fileBytes(path) + fileBytes(path + u"-wal"_s) + fileBytes(path + u"-shm"_s) + fileBytes(path + u"-journal"_s);
}

QCoro::Task<void> markWhenSettled(MatrixStore* store, bool* settled)
{
    co_await store->barrier();
    *settled = true;
}

using ClientRecordTest = StoreTest;

TEST_F(ClientRecordTest, RoundTripsEveryFieldAcrossReopen)
{
    EXPECT_FALSE(store().clientRecord().has_value());
    store().saveClientRecord(fullRecord());

    const auto record = reopen().clientRecord();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->userId, u"@alice:example.org"_s);
    EXPECT_EQ(record->deviceId, u"DEVICEA"_s);
    EXPECT_EQ(record->homeserverUrl, u"https://matrix.example.org"_s);
    EXPECT_EQ(record->accessToken, kAccessToken);
    EXPECT_EQ(record->refreshToken, kRefreshToken);
    EXPECT_EQ(record->expiresAtMs, 1735689600000LL);
    EXPECT_EQ(record->olmAccount, u"pickled-olm-account-base64"_s);
}

TEST_F(ClientRecordTest, AbsentRefreshTokenAndExpiryStayAbsent)
{
    auto record = fullRecord();
    record.refreshToken.reset();
    record.expiresAtMs.reset();
    store().saveClientRecord(record);
    const auto read = reopen().clientRecord();
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->refreshToken.has_value());
    EXPECT_FALSE(read->expiresAtMs.has_value());
    EXPECT_EQ(read->accessToken, kAccessToken);
}

TEST_F(ClientRecordTest, TokensNeverReachTheFilesInTheClear)
{
    store().saveClientRecord(fullRecord());
    store().updateTokens(kAccessToken + u"2"_s, kRefreshToken + u"2"_s, std::nullopt);
    const QByteArray bytes = allStoreBytes(path());
    // The scan itself works: the user id is stored in the clear.
    ASSERT_TRUE(bytes.contains("@alice:example.org"));
    EXPECT_FALSE(bytes.contains(kAccessToken.toUtf8()));
    EXPECT_FALSE(bytes.contains(kRefreshToken.toUtf8()));
    EXPECT_FALSE(bytes.contains("secretAccessTokenBytes"));
    EXPECT_FALSE(bytes.contains("secretRefreshTokenBytes"));
}

TEST_F(ClientRecordTest, AnotherKeyReadsTokensAsAbsent)
{
    store().saveClientRecord(fullRecord());
    store_.reset();

    auto foreign = MatrixStore::open(path(), zv::platform::crypto::randomBytes(32));
    const auto record = foreign->clientRecord();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->userId, u"@alice:example.org"_s);
    EXPECT_TRUE(record->accessToken.isEmpty());
    EXPECT_FALSE(record->refreshToken.has_value());
    EXPECT_EQ(record->olmAccount, u"pickled-olm-account-base64"_s);
    foreign.reset();

    EXPECT_EQ(reopen().clientRecord()->accessToken, kAccessToken);
}

TEST_F(ClientRecordTest, KeyOfTheWrongSizeIsRefusedBeforeTheFileIsCreated)
{
    const auto other = folder_.filePath(u"other.db"_s);
    EXPECT_THROW(MatrixStore::open(other, QByteArray(16, 'k')), std::invalid_argument);
    EXPECT_FALSE(QFileInfo::exists(other));
}

TEST_F(ClientRecordTest, TokenUpdateKeepsTheRestOfTheRecord)
{
    store().saveClientRecord(fullRecord());
    store().updateTokens(u"syt_new"_s, std::nullopt, 42);
    store().setOlmAccount(u"repickled"_s);
    const auto record = reopen().clientRecord();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->accessToken, u"syt_new"_s);
    EXPECT_FALSE(record->refreshToken.has_value());
    EXPECT_EQ(record->expiresAtMs, 42);
    EXPECT_EQ(record->userId, u"@alice:example.org"_s);
    EXPECT_EQ(record->olmAccount, u"repickled"_s);
}

TEST_F(ClientRecordTest, OlmAccountAloneCreatesARecord)
{
    store().setOlmAccount(u"pickle"_s);
    const auto record = store().clientRecord();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->olmAccount, u"pickle"_s);
    EXPECT_TRUE(record->accessToken.isEmpty());
}

using MatrixStoreTest = StoreTest;

TEST_F(MatrixStoreTest, SyncTokensSurviveReopen)
{
    EXPECT_TRUE(store().syncToken().isEmpty());
    store().setSyncToken(u"s72594_4483_1934"_s);
    store().setSlidingSyncPos(u"pos-1"_s);
    store().setSyncToken(u"s72595_4483_1935"_s);
    EXPECT_EQ(reopen().syncToken(), u"s72595_4483_1935"_s);
    EXPECT_EQ(store().slidingSyncPos(), u"pos-1"_s);
}

TEST_F(MatrixStoreTest, OpensAnEmptyFileAtTheCurrentSchema)
{
    const auto emptyPath = folder_.filePath(u"empty.db"_s);
    {
        QFile empty(emptyPath);
        ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    }
    auto opened = MatrixStore::open(emptyPath, key_);
    opened->rooms().update({u"!a:x"_s, Membership::Join});
    opened.reset();

    auto db = Database::open(emptyPath);
    EXPECT_EQ(zv::platform::db::userVersion(db), int(storeMigrations(SecretBox(key_)).size()));
}

TEST_F(MatrixStoreTest, RefusesAFileFromANewerSchema)
{
    store_.reset();
    {
        auto db = Database::open(path());
        db.execute(u"PRAGMA user_version = 99"_s);
    }
    EXPECT_THROW(MatrixStore::open(path(), key_), DatabaseError);
    auto db = Database::open(path());
    EXPECT_EQ(zv::platform::db::userVersion(db), 99);
}

TEST_F(MatrixStoreTest, DeleteFilesRemovesTheFileAndItsSideFiles)
{
    store().setSyncToken(u"s1"_s);
    ASSERT_TRUE(QFileInfo::exists(path() + u"-wal"_s));
    store_.reset();
    {
        QFile journal(path() + u"-journal"_s);
        ASSERT_TRUE(journal.open(QIODevice::WriteOnly));
    }
    EXPECT_TRUE(MatrixStore::deleteFiles(path()));
    for (const auto& suffix : {u""_s, u"-wal"_s, u"-shm"_s, u"-journal"_s})
        EXPECT_FALSE(QFileInfo::exists(path() + suffix)) << suffix.toStdString();
    EXPECT_TRUE(MatrixStore::deleteFiles(path()));
}

// Fills every kind of record for two rooms.
class PopulatedStore : public StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        store().saveClientRecord(fullRecord());
        store().setSyncToken(u"s1"_s);
        store().accountData().put(u"m.direct"_s, {{"@bob:x", {"!a:x"}}});
        for (const auto& room : {u"!a:x"_s, u"!b:x"_s})
            fillRoom(room);
    }

    void fillRoom(const QString& room)
    {
        const auto id = room.toStdString();
        store().rooms().update({room, Membership::Join});
        store().rooms().putState(room, stateEvent("m.room.name", "", {{"name", id}}));
        store().rooms().setInviteState(room, nlohmann::json::array({stateEvent("m.room.name", "", {{"name", id}})}));
        store().rooms().markStateTypeLoaded(room, u"m.room.member"_s);
        store().events().appendEvent(room, message("$1" + id, 1));
        store().accountData().putForRoom(room, u"m.tag"_s, {{"tags", nlohmann::json::object()}});
        store().receipts().put({room, u"@bob:x"_s, u"m.read"_s, {}, u"$1"_s + room, 5});
        store().outbound().enqueue({u"txn"_s + room, room, u"m.room.message"_s, {{"body", "x"}}});
    }

    bool roomIsEmpty(const QString& room)
    {
        auto& rooms = store().rooms();
        return !rooms.room(room) && rooms.roomState(room).empty() && rooms.inviteState(room).empty()
            && !rooms.isStateTypeLoaded(room, u"m.room.member"_s) && store().events().latest(room, 10).empty()
            && store().accountData().allForRoom(room).empty() && store().receipts().forRoom(room).empty()
            && store().outbound().forRoom(room).empty();
    }
};

TEST_F(PopulatedStore, ForgetRemovesEverythingOfTheRoomOnly)
{
    ASSERT_FALSE(roomIsEmpty(u"!a:x"_s));
    store().forgetRoom(u"!a:x"_s);
    reopen();
    EXPECT_TRUE(roomIsEmpty(u"!a:x"_s));
    EXPECT_FALSE(roomIsEmpty(u"!b:x"_s));
    EXPECT_EQ(store().rooms().rooms().size(), 1u);
    EXPECT_EQ(store().syncToken(), u"s1"_s);
}

// Syncs may carry a forgotten room's leave after a restart: the store keeps the room as forgotten (and nothing
// else of it) until the room comes back.
TEST_F(PopulatedStore, ForgottenRoomIsRecordedAcrossReopenUntilItComesBack)
{
    EXPECT_TRUE(store().forgottenRooms().isEmpty());
    store().forgetRoom(u"!a:x"_s);
    EXPECT_EQ(reopen().forgottenRooms(), QSet<QString>{u"!a:x"_s});
    store().unforgetRoom(u"!a:x"_s);
    EXPECT_TRUE(reopen().forgottenRooms().isEmpty());

    store().forgetRoom(u"!b:x"_s);
    store().clear();
    EXPECT_TRUE(reopen().forgottenRooms().isEmpty());
}

// A file of the schema before the forgotten rooms keeps its records and gains them.
TEST_F(MatrixStoreTest, FileOfTheSchemaBeforeIsBroughtUpToDate)
{
    store_.reset();
    const auto olderPath = folder_.filePath(u"older.db"_s);
    {
        auto db = Database::open(olderPath);
        const SecretBox box(key_);
        const auto steps = storeMigrations(box);
        const std::vector<zv::platform::db::MigrationStep> olderSteps(steps.begin(), steps.begin() + 2);
        zv::platform::db::migrate(db, olderSteps);
        db.execute(u"INSERT INTO rooms (room_id, membership) VALUES ('!a:x', 'join')"_s);
        db.execute(u"INSERT INTO sync_state (key, value) VALUES ('next_batch', 's9')"_s);
    }

    auto opened = MatrixStore::open(olderPath, key_);
    EXPECT_EQ(opened->syncToken(), u"s9"_s);
    ASSERT_TRUE(opened->rooms().room(u"!a:x"_s).has_value());
    opened->forgetRoom(u"!a:x"_s);
    EXPECT_EQ(opened->forgottenRooms(), QSet<QString>{u"!a:x"_s});
    opened.reset();
    auto db = Database::open(olderPath);
    EXPECT_EQ(zv::platform::db::userVersion(db), int(storeMigrations(SecretBox(key_)).size()));
}

TEST_F(PopulatedStore, ClearRemovesEverything)
{
    store().clear();
    reopen();
    EXPECT_FALSE(store().clientRecord().has_value());
    EXPECT_TRUE(store().syncToken().isEmpty());
    EXPECT_TRUE(store().accountData().all().empty());
    EXPECT_TRUE(store().rooms().rooms().empty());
    EXPECT_TRUE(roomIsEmpty(u"!a:x"_s));
    EXPECT_TRUE(roomIsEmpty(u"!b:x"_s));
}

TEST_F(PopulatedStore, BatchThatThrowsLeavesNothingWritten)
{
    EXPECT_THROW(
        {
            auto batch = store().beginSyncBatch();
            store().setSyncToken(u"s2"_s);
            fillRoom(u"!c:x"_s);
            store().events().appendEvent(u"!a:x"_s, message("$2", 2));
            store().accountData().put(u"m.direct"_s, nlohmann::json::object());
            throw std::runtime_error("sync response failed half-way");
        },
        std::runtime_error);
    reopen();
    EXPECT_EQ(store().syncToken(), u"s1"_s);
    EXPECT_TRUE(roomIsEmpty(u"!c:x"_s));
    EXPECT_EQ(store().events().latest(u"!a:x"_s, 10).size(), 1u);
    EXPECT_EQ(store().accountData().get(u"m.direct"_s)->size(), 1u);
}

TEST_F(PopulatedStore, CommittedBatchKeepsEveryWrite)
{
    {
        auto batch = store().beginSyncBatch();
        store().setSyncToken(u"s2"_s);
        fillRoom(u"!c:x"_s);
        batch.commit();
    }
    reopen();
    EXPECT_EQ(store().syncToken(), u"s2"_s);
    EXPECT_FALSE(roomIsEmpty(u"!c:x"_s));
}

TEST_F(MatrixStoreTest, BarrierSettlesAtOnceWithoutAnOpenBatch)
{
    store().setSyncToken(u"s1"_s);
    EXPECT_NO_THROW(zv::test::runTask(store().barrier(), std::chrono::seconds(1)));
}

TEST_F(MatrixStoreTest, BarrierWaitsForTheOpenBatchToCommit)
{
    std::optional<SyncBatch> batch(store().beginSyncBatch());
    store().setSyncToken(u"s1"_s);
    bool settled = false;
    auto waiting = markWhenSettled(store_.get(), &settled);
    QCoreApplication::processEvents();
    EXPECT_FALSE(settled);

    batch->commit();
    zv::test::runTask(std::move(waiting), std::chrono::seconds(5));
    EXPECT_TRUE(settled);
    EXPECT_EQ(store().syncToken(), u"s1"_s);
}

TEST_F(MatrixStoreTest, BarrierSettlesOnlyWhenTheOutermostBatchEnds)
{
    std::optional<SyncBatch> outer(store().beginSyncBatch());
    bool settled = false;
    auto waiting = markWhenSettled(store_.get(), &settled);
    {
        auto inner = store().beginSyncBatch();
        store().setSyncToken(u"s1"_s);
        inner.commit();
    }
    QCoreApplication::processEvents();
    EXPECT_FALSE(settled);

    outer.reset(); // rolled back: an ended batch settles the barrier all the same
    zv::test::runTask(std::move(waiting), std::chrono::seconds(5));
    EXPECT_TRUE(settled);
    EXPECT_TRUE(store().syncToken().isEmpty());
}

// A start reads every room's stored state once. The pages it read stay in the system's file cache, not in the
// connection's: outside a sync batch the connection holds about 2 MiB of them however much it read, while a
// batch may hold 8 MiB so that a large first sync does not spill to the log before it commits.
TEST_F(MatrixStoreTest, ReadingEveryRoomOutsideASyncBatchHoldsASmallPageCache)
{
    constexpr int kRooms = 36;
    const std::string topic(256 * 1024, 't'); // 36 rooms of 256 KiB: some 9 MiB of pages
    constexpr sqlite3_int64 kMiB = 1024 * 1024;
    const sqlite3_int64 before = sqlite3_memory_used();
    {
        auto batch = store().beginSyncBatch();
        for (int i = 0; i < kRooms; ++i) {
            const QString room = u"!r%1:x"_s.arg(i);
            store().rooms().update({room, Membership::Join});
            store().rooms().putState(room, stateEvent("m.room.topic", "", {{"topic", topic}}));
        }
        EXPECT_GT(sqlite3_memory_used() - before, 6 * kMiB);
        batch.commit();
    }
    // The batch's pages above the resting size went with it.
    EXPECT_LT(sqlite3_memory_used() - before, 3 * kMiB);

    std::size_t events = 0;
    for (int i = 0; i < kRooms; ++i)
        events += store().rooms().roomState(u"!r%1:x"_s.arg(i)).size();
    EXPECT_EQ(events, std::size_t(kRooms));
    EXPECT_LT(sqlite3_memory_used() - before, 3 * kMiB);
}

} // namespace
} // namespace matrix::test
