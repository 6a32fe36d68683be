// Two clients of the local homeserver, each with its encryption installed, talk in an encrypted room through
// the client's own sending and sync: messages are encrypted on the way out and decrypted inside sync
// processing, also for a device that joins the conversation later.
#include "platform/matrix/api/event_content.h"
#include "platform/matrix/e2ee/client_encryption.h"
#include "platform/matrix/store/crypto_store.h"
#include "platform/matrix/store/matrix_store.h"
#include "platform/matrix/timeline/event_sender.h"

#include "tests/platform/matrix/client/client_test_fixture.h"

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using nlohmann::json;
using zv::platform::json::readString;
using zv::test::runTask;

namespace matrix::test {
namespace {

class EncryptedClients : public ClientSynapse
{
protected:
    void TearDown() override
    {
        encryption_.clear();
        ClientSynapse::TearDown();
    }

    e2ee::ClientEncryption& encrypt(Client& client)
    {
        encryption_.push_back(std::make_unique<e2ee::ClientEncryption>(client, zv::platform::crypto::randomBytes(32)));
        runTask(encryption_.back()->start());
        return *encryption_.back();
    }

    // Records the clear messages a client's sync announces, by body.
    void listen(Client& client, QObject* scope, std::vector<Event>* into)
    {
        QObject::connect(&client, &Client::timelineEvent, scope, [into](const QString&, const Event& event) {
            if (event.type() == u"m.room.message"_s && !event.isLocalEcho())
                into->push_back(event);
        });
    }

    static bool hasBody(const std::vector<Event>& events, const QString& body)
    {
        return std::any_of(events.begin(), events.end(),
                           [&](const Event& event) { return readString(event.content(), "body") == body; });
    }

    std::vector<std::unique_ptr<e2ee::ClientEncryption>> encryption_;
};

TEST_F(EncryptedClients, MessagesTravelEncryptedAndArriveDecryptedAlsoAtALaterDevice)
{
    QObject scope;
    zv::test::TestUser bobUser;
    Client& alice = loggedInClient(u"alice"_s);
    Client& bob = loggedInClient(u"bob"_s, &bobUser);
    EXPECT_FALSE(alice.hasSendEncryption()) << "nothing can go into an encrypted room before the encryption starts";
    auto& aliceCrypto = encrypt(alice);
    EXPECT_TRUE(alice.hasSendEncryption());
    encrypt(bob);
    std::vector<Event> atBob;
    std::vector<Event> atAlice;
    listen(bob, &scope, &atBob);
    listen(alice, &scope, &atAlice);
    std::vector<std::pair<QString, QString>> keysAtBob;
    QObject::connect(&bob, &Client::roomKeysArrived, &scope,
        [&](const QString& room, const QString& session) { keysAtBob.emplace_back(room, session); });

    const json encryption = json::array({json{{"type", "m.room.encryption"}, {"state_key", ""},
                                              {"content", {{"algorithm", "m.megolm.v1.aes-sha2"}}}}});
    json body = json::object();
    body["name"] = "Secret";
    body["preset"] = "private_chat";
    body["invite"] = json::array({bob.userId().toStdString()});
    body["initial_state"] = encryption;
    const QString roomId = createRoom(alice, body);
    const json empty = json::object();
    runTask(bob.request("POST", Api::clientPath({u"join"_s, roomId}), {}, empty));
    ASSERT_TRUE(runTask(bob.waitForRoomJoined(roomId, 20s), 30s));
    ASSERT_TRUE(waitUntil([&] { return alice.room(roomId) && alice.room(roomId)->isEncrypted(); }, 20s));

    // What the server holds is ciphertext.
    const QString first = runTask(alice.sender().sendEvent(roomId, u"m.room.message"_s, content::plain(u"hi bob"_s)));
    const json onServer = runTask(alice.request("GET", Api::clientPath({u"rooms"_s, roomId, u"event"_s, first})));
    EXPECT_EQ(readString(onServer, "type"), u"m.room.encrypted"_s);
    EXPECT_EQ(onServer.dump().find("hi bob"), std::string::npos);

    ASSERT_TRUE(waitUntil([&] { return hasBody(atBob, u"hi bob"_s); }, 30s));
    EXPECT_EQ(atBob.back().sender(), alice.userId());
    // Bob's client announced the arrival of the key of alice's session, naming the room and the session.
    const std::pair<QString, QString> aliceSession{roomId, aliceCrypto.machine().outboundSessionId(roomId)};
    EXPECT_NE(std::find(keysAtBob.begin(), keysAtBob.end(), aliceSession), keysAtBob.end());

    ASSERT_TRUE(waitUntil([&] { return bob.room(roomId) && bob.room(roomId)->isEncrypted(); }, 20s));
    runTask(bob.sender().sendEvent(roomId, u"m.room.message"_s, content::plain(u"hi alice"_s)));
    ASSERT_TRUE(waitUntil([&] { return hasBody(atAlice, u"hi alice"_s); }, 30s));

    // Bob signs in on a laptop: alice's next message reaches it too.
    Client& laptop = makeClient(u"bob-laptop"_s);
    runTask(laptop.loginWithPassword(zv::test::homeserverUrl(), bobUser.localpart, bobUser.password));
    encrypt(laptop);
    std::vector<Event> atLaptop;
    listen(laptop, &scope, &atLaptop);
    ASSERT_TRUE(waitUntil(
        [&] {
            return aliceCrypto.machine().devices(bob.userId()).size() == 2
                || alice.store().crypto().isDeviceListOutdated(bob.userId()) == true;
        },
        30s));
    ASSERT_TRUE(runTask(laptop.waitForRoomJoined(roomId, 20s), 30s));
    runTask(alice.sender().sendEvent(roomId, u"m.room.message"_s, content::plain(u"hi laptop"_s)));
    EXPECT_TRUE(waitUntil([&] { return hasBody(atLaptop, u"hi laptop"_s); }, 30s));
    EXPECT_TRUE(waitUntil([&] { return hasBody(atBob, u"hi laptop"_s); }, 30s));
}

} // namespace
} // namespace matrix::test
