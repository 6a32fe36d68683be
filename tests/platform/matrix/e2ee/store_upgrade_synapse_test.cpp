// A store written by the schema that kept decrypted copies of encrypted events, opened by this code: it loses
// those copies and nothing else, and the room's history and last event come back from the local homeserver,
// encrypted in the store and decrypted in memory with the keys the store kept.
#include "platform/db/database.h"
#include "platform/matrix/api/event_content.h"
#include "platform/matrix/e2ee/client_encryption.h"
#include "platform/matrix/model/room.h"
#include "platform/matrix/store/matrix_store.h"
#include "platform/matrix/timeline/event_sender.h"
#include "platform/matrix/timeline/timeline.h"

#include "tests/platform/matrix/client/client_test_fixture.h"
#include "tests/support/plaintext_scan.h"
#include "tests/support/wait_until.h"

#include <QFileInfo>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using nlohmann::json;
using zv::platform::json::readString;
using zv::test::runTask;

namespace matrix::test {
namespace {

class StoreUpgrade : public ClientSynapse
{
protected:
    void TearDown() override
    {
        encryption_.clear();
        ClientSynapse::TearDown();
    }

    e2ee::ClientEncryption& encrypt(Client& client, const QByteArray& pickleKey)
    {
        encryption_.push_back(std::make_unique<e2ee::ClientEncryption>(client, pickleKey));
        runTask(encryption_.back()->start());
        return *encryption_.back();
    }

    QString createSharedRoom(Client& alice, Client& bob, bool encrypted)
    {
        json body{{"name", encrypted ? "Secret" : "Open"}, {"preset", "private_chat"}};
        body["invite"] = json::array({bob.userId().toStdString()});
        if (encrypted)
            body["initial_state"] = json::array({json{{"type", "m.room.encryption"}, {"state_key", ""},
                                                      {"content", {{"algorithm", "m.megolm.v1.aes-sha2"}}}}});
        const QString roomId = createRoom(alice, body);
        EXPECT_TRUE(zv::test::waitUntil([&] { return bob.room(roomId) != nullptr; }, 30s));
        runTask(bob.joinRoom(roomId));
        EXPECT_TRUE(zv::test::waitUntil([&] {
            const auto room = alice.room(roomId);
            return room && room->joinedMemberCount().value_or(0) == 2 && room->isEncrypted() == encrypted;
        }, 30s));
        return roomId;
    }

    // The bodies of the room's newest events as a timeline reads them, newest first, after paging back until
    // `count` messages are loaded (or the history ends).
    static QStringList messageBodies(Client& client, const QString& roomId, int count)
    {
        auto timeline = runTask(client.openTimeline(roomId));
        const auto bodies = [&] {
            QStringList found;
            for (const Event& event : timeline->events()) {
                if (event.type() == u"m.room.message"_s)
                    found.append(event.body());
            }
            return found;
        };
        for (int page = 0; page < 5 && bodies().size() < count && timeline->canRequestHistory(); ++page)
            runTask(timeline->requestHistory(50), 30s);
        return bodies();
    }

    std::vector<std::unique_ptr<e2ee::ClientEncryption>> encryption_;
};

TEST_F(StoreUpgrade, DecryptedCopiesAreDroppedAndTheRoomRefillsFromTheServer)
{
    zv::test::TestUser bobUser;
    Client& alice = loggedInClient(u"up-alice"_s);
    Client& bob = loggedInClient(u"up-bob"_s, &bobUser);
    const QByteArray bobPickle = zv::platform::crypto::randomBytes(32);
    encrypt(alice, zv::platform::crypto::randomBytes(32));
    auto& bobCrypto = encrypt(bob, bobPickle);
    const QString secret = createSharedRoom(alice, bob, true);
    const QString open = createSharedRoom(alice, bob, false);
    const QStringList said{u"zv-upgrade-1 first secret"_s, u"zv-upgrade-2 second secret"_s,
                           u"zv-upgrade-3 last secret"_s};
    for (const QString& text : said)
        runTask(alice.sender().sendEvent(secret, u"m.room.message"_s, content::plain(text)));
    runTask(alice.sender().sendEvent(open, u"m.room.message"_s, content::plain(u"zv-upgrade open words"_s)));
    ASSERT_TRUE(zv::test::waitUntil([&] {
        const auto last = bob.room(secret) ? bob.room(secret)->lastEvent() : std::nullopt;
        const auto openLast = bob.room(open) ? bob.room(open)->lastEvent() : std::nullopt;
        return last && last->body() == said.back() && openLast && openLast->body() == u"zv-upgrade open words"_s;
    }, 30s));
    const QStringList shownBefore = messageBodies(bob, secret, 3);
    ASSERT_EQ(shownBefore.mid(0, 3), (QStringList{said[2], said[1], said[0]}));
    const QString lastBefore = bob.room(secret)->lastEvent()->id();

    // What the earlier schema wrote: each encrypted event of Bob's store replaced by its decrypted copy.
    std::vector<std::pair<QString, json>> copies;
    QString sessionId;
    for (const StoredEvent& stored : bob.store().events().page(secret, 0, 200)) {
        if (stored.type != u"m.room.encrypted"_s)
            continue;
        sessionId = readString(stored.event["content"], "session_id");
        const auto decrypted = bobCrypto.machine().decryptRoomEvent(secret, stored.event);
        ASSERT_TRUE(decrypted.event) << stored.eventId.toStdString();
        copies.emplace_back(stored.eventId, *decrypted.event);
    }
    ASSERT_GE(copies.size(), 3u);
    const QString path = bob.store().path();
    encryption_.pop_back();
    runTask(bob.dispose());
    {
        auto db = zv::platform::db::Database::open(path);
        for (const auto& [eventId, event] : copies) {
            db.prepare(u"UPDATE events SET type = ?2, json = ?3 WHERE event_id = ?1"_s)
                .bind(1, eventId)
                .bind(2, readString(event, "type"))
                .bind(3, event.dump())
                .step();
        }
        db.execute(u"DROP TABLE last_event_refreshes; DROP TABLE detached_events; DROP TABLE sealed_cache; "
                   u"PRAGMA user_version = 3"_s);
    }
    const QString folder = QFileInfo(path).absolutePath();
    std::vector<zv::test::Needle> needles;
    for (const QString& text : said) {
        for (auto& needle : zv::test::textNeedles(text))
            needles.push_back(std::move(needle));
    }
    ASSERT_FALSE(zv::test::findPlaintext({folder}, needles).empty()) << "the old store holds the clear copies";

    // Opened by this code: the encrypted room lost its synced events, the open room kept its own.
    {
        auto store = MatrixStore::open(path, key_);
        EXPECT_TRUE(store->events().page(secret, 0, 200).empty());
        EXPECT_TRUE(store->rooms().room(secret)->prevBatch.isEmpty());
        EXPECT_TRUE(store->rooms().state(secret, u"m.room.encryption"_s, {}).has_value());
        ASSERT_EQ(store->rooms().lastEventRefreshes().size(), 1u);
        EXPECT_EQ(store->rooms().lastEventRefreshes()[0].first, secret);
        EXPECT_EQ(store->events().latest(open, 1).at(0).event["content"]["body"], "zv-upgrade open words");
        EXPECT_TRUE(store->crypto().inboundGroupSession(secret, sessionId).has_value());
    }
    EXPECT_TRUE(zv::test::findPlaintext({folder}, needles).empty());

    // The next run fetches the room's last event again, and paging refills its history, decrypted in memory.
    Client& restarted = makeClient(u"up-bob"_s);
    ASSERT_TRUE(runTask(restarted.restore()));
    encrypt(restarted, bobPickle);
    ASSERT_TRUE(zv::test::waitUntil([&] {
        const auto room = restarted.room(secret);
        return room && !room->isLastEventRefreshing() && room->lastEvent() && room->lastEvent()->isDecrypted();
    }, 30s));
    EXPECT_EQ(restarted.room(secret)->lastEvent()->id(), lastBefore);
    EXPECT_EQ(restarted.room(secret)->lastEvent()->body(), said.back());
    EXPECT_TRUE(zv::test::waitUntil([&] { return restarted.store().rooms().lastEventRefreshes().empty(); }, 10s));
    EXPECT_EQ(messageBodies(restarted, secret, 3).mid(0, 3), shownBefore.mid(0, 3));
    EXPECT_EQ(restarted.room(open)->lastEvent()->body(), u"zv-upgrade open words"_s);
    EXPECT_TRUE(zv::test::findPlaintext({folder}, needles).empty());
}

} // namespace
} // namespace matrix::test
