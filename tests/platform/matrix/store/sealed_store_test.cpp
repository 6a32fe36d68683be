// Nothing of an encrypted room in the store's files in the clear: local echoes and queued sends sealed under the
// store's key, encrypted events never replaced by clear copies, and the upgrade of a file whose earlier schema
// kept decrypted copies.
#include "store_test_fixture.h"

#include "platform/db/database.h"
#include "platform/db/migration.h"
#include "platform/matrix/store/local_seal.h"
#include "platform/matrix/store/store_schema.h"
#include "tests/support/plaintext_scan.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;
using nlohmann::json;

namespace matrix::test {
namespace {

using zv::platform::db::Database;

const QString kEchoRoom = u"!room:example.org"_s;

json encrypted(const std::string& eventId, qint64 ts)
{
    return {{"event_id", eventId}, {"type", "m.room.encrypted"}, {"sender", "@alice:example.org"},
            {"origin_server_ts", ts},
            {"content", {{"algorithm", "m.megolm.v1.aes-sha2"}, {"ciphertext", "opaque"}, {"session_id", "S"}}}};
}

json echo(const std::string& transactionId, const std::string& body, json relation = nullptr)
{
    json event = message(transactionId, 50, body, "@me:example.org");
    event["unsigned"] = {{"transaction_id", transactionId}};
    if (!relation.is_null())
        event["content"]["m.relates_to"] = std::move(relation);
    return event;
}

std::vector<zv::test::Needle> needlesOf(std::initializer_list<const char*> texts)
{
    std::vector<zv::test::Needle> needles;
    for (const char* text : texts) {
        for (auto& needle : zv::test::textNeedles(QString::fromUtf8(text)))
            needles.push_back(std::move(needle));
    }
    return needles;
}

using SealedStoreTest = StoreTest;

// An echo is stored in the shape of an encrypted event: its relation stays readable for the store's indexes,
// its type and content open only under the store's key, and an altered or foreign copy does not open.
TEST_F(SealedStoreTest, LocalEchoIsSealedUnderTheStoreKey)
{
    const json reaction = {{"rel_type", "m.annotation"}, {"event_id", "$target"}, {"key", "👍"}};
    const json clear = echo("txn-1", "marker-echo-body", reaction);
    const json sealed = store().sealLocalEvent(clear);
    EXPECT_EQ(sealed["type"], "m.room.encrypted");
    EXPECT_EQ(sealed["content"]["m.relates_to"], reaction);
    EXPECT_EQ(sealed["unsigned"], clear["unsigned"]);
    EXPECT_EQ(sealed.dump().find("marker-echo-body"), std::string::npos);
    ASSERT_TRUE(store().events().appendEvent(kEchoRoom, sealed, EventStatus::Sending));
    EXPECT_EQ(store().events().relatedEvents(kEchoRoom, u"$target"_s, u"m.annotation"_s).size(), 1u);

    reopen();
    EXPECT_EQ(store().openLocalEvent(store().events().event(kEchoRoom, u"txn-1"_s)->event), clear);
    json altered = sealed;
    // A different first character, whatever the random ciphertext starts with.
    std::string ciphertext = altered["content"]["ciphertext"].get<std::string>();
    ciphertext[0] = ciphertext[0] == 'A' ? 'B' : 'A';
    altered["content"]["ciphertext"] = ciphertext;
    EXPECT_FALSE(store().openLocalEvent(altered));
    EXPECT_FALSE(store().openLocalEvent(encrypted("$e", 1)));
    store_.reset();
    auto foreign = MatrixStore::open(path(), zv::platform::crypto::randomBytes(32));
    EXPECT_FALSE(foreign->openLocalEvent(sealed));
    EXPECT_TRUE(zv::test::findPlaintext({QFileInfo(path()).absolutePath()}, needlesOf({"marker-echo-body"})).empty());
}

// A sealed queued send reads back whole; under another key it is left out of every read.
TEST_F(SealedStoreTest, SealedSendIsQueuedWithoutClearText)
{
    OutboundEvent queued{u"txn-2"_s, kEchoRoom, u"m.reaction"_s, {{"body", "marker-queued-body"}}};
    queued.sealed = true;
    ASSERT_TRUE(store().outbound().enqueue(queued));
    ASSERT_TRUE(store().outbound().enqueue({u"txn-3"_s, kEchoRoom, u"m.room.message"_s, {{"body", "plain"}}}));
    EXPECT_TRUE(zv::test::findPlaintext({QFileInfo(path()).absolutePath()}, needlesOf({"marker-queued-body"})).empty());

    const auto read = reopen().outbound().get(u"txn-2"_s);
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->sealed);
    EXPECT_EQ(read->type, u"m.reaction"_s);
    EXPECT_EQ(read->content, queued.content);
    EXPECT_FALSE(store().outbound().get(u"txn-3"_s)->sealed);
    store_.reset();
    auto foreign = MatrixStore::open(path(), zv::platform::crypto::randomBytes(32));
    ASSERT_EQ(foreign->outbound().all().size(), 1u);
    EXPECT_EQ(foreign->outbound().all()[0].transactionId, u"txn-3"_s);
}

// The store never lets a clear copy take an encrypted event's place; its redacted form, or an encrypted copy, may.
TEST_F(SealedStoreTest, EncryptedEventIsReplacedOnlyByAnEncryptedOne)
{
    ASSERT_TRUE(store().events().appendEvent(kEchoRoom, encrypted("$e", 1)));
    EXPECT_FALSE(store().events().replaceEvent(kEchoRoom, u"$e"_s, message("$e", 1, "clear copy")));
    EXPECT_EQ(store().events().event(kEchoRoom, u"$e"_s)->event, encrypted("$e", 1));
    json redacted = encrypted("$e", 1);
    redacted["content"] = json::object();
    redacted["unsigned"] = {{"redacted_because", {{"type", "m.room.redaction"}, {"event_id", "$r"}}}};
    EXPECT_TRUE(store().events().replaceEvent(kEchoRoom, u"$e"_s, redacted));
    EXPECT_EQ(store().events().event(kEchoRoom, u"$e"_s)->event, redacted);
}

// A file of the schema before: an encrypted room holds decrypted copies in place of its ciphertext (one of them
// removed since, which leaves its text in freed space), an event that never decrypted, an echo and its queued
// send in the clear; a plain room holds its messages. Opening it drops the encrypted room's synced events and
// makes its history and last event come from the server again; the echo and the send are sealed; nothing else
// changes, and no file keeps the clear text.
TEST_F(SealedStoreTest, UpgradeDropsTheDecryptedCopiesOfEncryptedRoomsOnce)
{
    store_.reset();
    ASSERT_TRUE(MatrixStore::deleteFiles(path()));
    const QString secret = u"!secret:example.org"_s;
    const QString plain = u"!plain:example.org"_s;
    const SecretBox box(key_);
    {
        auto db = Database::open(path());
        // Builds without SQLite's secure delete leave freed text in place; the upgrade must not count on it.
        db.execute(u"PRAGMA secure_delete = OFF"_s);
        const auto steps = storeMigrations(box);
        ASSERT_EQ(zv::platform::db::migrate(db, {steps.begin(), steps.begin() + 3}).toVersion, 3);
        RoomStore rooms(db);
        EventStore events(db);
        OutboundQueue outbound(db, box);
        for (const QString& roomId : {secret, plain}) {
            RoomUpdate update{roomId, Membership::Join};
            update.prevBatch = u"p-"_s + roomId;
            rooms.update(update);
        }
        rooms.putState(secret, stateEvent("m.room.encryption", "", {{"algorithm", "m.megolm.v1.aes-sha2"}}));
        rooms.putState(secret, stateEvent("m.room.name", "", {{"name", "Secret room"}}));
        events.appendEvent(secret, encrypted("$never", 1));
        events.appendEvent(secret, message("$copy", 2, "marker-decrypted-copy"));
        std::string longText;
        for (int i = 0; i < 1000; ++i)
            longText += "marker-freed-text ";
        events.appendEvent(secret, message("$dropped", 3, longText));
        events.appendEvent(secret, echo("txn-4", "marker-clear-echo"), EventStatus::Sending);
        const json echoContent = {{"msgtype", "m.text"}, {"body", "marker-clear-echo"}};
        outbound.enqueue({u"txn-4"_s, secret, u"m.room.message"_s, echoContent});
        events.appendEvent(plain, message("$p", 5, "plain room text"));
        // As a gap in a sync did: the event removed, its text left in the freed pages.
        events.removeEvent(secret, u"$dropped"_s);
    }
    const QString folder = QFileInfo(path()).absolutePath();
    const auto markers = needlesOf({"marker-decrypted-copy", "marker-freed-text", "marker-clear-echo"});
    for (const char* marker : {"marker-decrypted-copy", "marker-freed-text", "marker-clear-echo"})
        ASSERT_FALSE(zv::test::findPlaintext({folder}, needlesOf({marker})).empty()) << "the old file holds " << marker;

    auto& upgraded = reopen();
    const auto kept = upgraded.events().page(secret, 0, 10);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].eventId, u"txn-4"_s);
    EXPECT_EQ(kept[0].status, EventStatus::Sending);
    EXPECT_EQ(kept[0].type, u"m.room.encrypted"_s);
    EXPECT_EQ(upgraded.openLocalEvent(kept[0].event), echo("txn-4", "marker-clear-echo"));
    const auto queued = upgraded.outbound().get(u"txn-4"_s);
    ASSERT_TRUE(queued);
    EXPECT_TRUE(queued->sealed);
    EXPECT_EQ(queued->content["body"], "marker-clear-echo");
    EXPECT_EQ(upgraded.rooms().room(secret)->prevBatch, QString());
    EXPECT_EQ(upgraded.rooms().lastEventRefreshes(), (std::vector<std::pair<QString, qint64>>{{secret, 2}}));
    EXPECT_TRUE(upgraded.rooms().state(secret, u"m.room.name"_s, {}).has_value());
    EXPECT_EQ(upgraded.rooms().room(plain)->prevBatch, u"p-"_s + plain);
    EXPECT_EQ(upgraded.events().page(plain, 0, 10).size(), 1u);
    EXPECT_TRUE(zv::test::findPlaintext({folder}, markers).empty());
    EXPECT_FALSE(zv::test::findPlaintext({folder}, needlesOf({"plain room text"})).empty());

    // Once: what is stored after the upgrade stays.
    upgraded.events().appendEvent(secret, encrypted("$after", 9));
    upgraded.rooms().clearLastEventRefresh(secret);
    auto& again = reopen();
    EXPECT_TRUE(again.events().event(secret, u"$after"_s).has_value());
    EXPECT_TRUE(again.rooms().lastEventRefreshes().empty());
}

// A cached value is kept sealed: it reads back after a restart under its room and name only, not under another
// key, nor when its bytes are moved to another room's row; it goes with its room when that is forgotten, with
// the other rooms' values when only some rooms are kept, and with everything when the store is cleared.
TEST_F(SealedStoreTest, CachedValuesAreSealedPerRoomAndName)
{
    const QString name = u"feed"_s;
    const QString other = u"!other:example.org"_s;
    store().sealedCache().write(kEchoRoom, name, "marker-cached-value");
    store().sealedCache().write(other, name, "marker-other-value");
    store().sealedCache().write(kEchoRoom, u"another"_s, "marker-another-name");
    store().sealedCache().write(QString(), name, "refused");
    EXPECT_TRUE(zv::test::findPlaintext({QFileInfo(path()).absolutePath()},
        needlesOf({"marker-cached-value", "marker-other-value", "marker-another-name"})).empty());

    auto& reopened = reopen();
    EXPECT_EQ(reopened.sealedCache().read(kEchoRoom, name), QByteArray("marker-cached-value"));
    EXPECT_EQ(reopened.sealedCache().read(kEchoRoom, u"another"_s), QByteArray("marker-another-name"));
    EXPECT_FALSE(reopened.sealedCache().read(kEchoRoom, u"missing"_s));
    EXPECT_EQ(reopened.sealedCache().rooms(name), (QSet<QString>{kEchoRoom, other}));
    store_.reset();
    {
        // The other room's sealed bytes put in this room's row.
        auto db = Database::open(path());
        db.prepare(u"UPDATE sealed_cache SET value = (SELECT value FROM sealed_cache WHERE room_id = ?2) "
                   u"WHERE room_id = ?1 AND name = 'feed'"_s).bind(1, kEchoRoom).bind(2, other).step();
    }
    {
        auto foreign = MatrixStore::open(path(), zv::platform::crypto::randomBytes(32));
        EXPECT_FALSE(foreign->sealedCache().read(other, name));
    }
    auto& moved = reopen();
    EXPECT_FALSE(moved.sealedCache().read(kEchoRoom, name));
    EXPECT_EQ(moved.sealedCache().read(other, name), QByteArray("marker-other-value"));

    moved.sealedCache().write(kEchoRoom, name, "again");
    moved.sealedCache().removeOtherRooms(name, {kEchoRoom});
    EXPECT_EQ(moved.sealedCache().rooms(name), QSet<QString>{kEchoRoom});
    EXPECT_TRUE(moved.sealedCache().read(kEchoRoom, u"another"_s));
    moved.forgetRoom(kEchoRoom);
    EXPECT_FALSE(moved.sealedCache().read(kEchoRoom, name));
    EXPECT_FALSE(moved.sealedCache().read(kEchoRoom, u"another"_s));
    moved.sealedCache().write(other, name, "kept until the sign-out");
    moved.clear();
    EXPECT_TRUE(moved.sealedCache().rooms(name).isEmpty());
}

} // namespace
} // namespace matrix::test
