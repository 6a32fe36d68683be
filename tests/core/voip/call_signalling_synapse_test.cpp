// Two accounts of the local homeserver call each other in an encrypted direct chat through the call signalling
// over their real clients (the media engine is a scripted one): the events travel encrypted and arrive with the
// fields other clients expect.
#include "core/matrix/rooms/room_service_clock.h"
#include "core/voip/call_signalling_channel.h"
#include "core/voip/matrix_voip_service.h"
#include "platform/matrix/e2ee/client_encryption.h"

#include "call_test_doubles.h"
#include "tests/platform/matrix/client/client_test_fixture.h"
#include "tests/support/wait_until.h"

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using nlohmann::json;
using zv::test::runTask;

namespace matrix::test {
namespace {

// One account in a call: its client's channel, a scripted engine and the signalling, with what it heard.
struct Party
{
    Party(Client& client, zv::RoomServiceClock& clock) : client(client), channel(client), voip(channel, media, clock)
    {
        voip.onIncomingCall = [this](QString, QString callId, QString, bool video) {
            incoming.append(callId);
            incomingVideo = video;
        };
        voip.onCallConnected = [this](QString callId) { connected.append(callId); };
        voip.onCallHangup = [this](QString callId, QString reason) { hangups.append(callId + u" "_s + reason); };
        voip.onCallRejected = [this](QString callId, QString reason) { rejects.append(callId + u" "_s + reason); };
        QObject::connect(&client, &Client::timelineEvent, &channel, [this](const QString&, const Event& event) {
            if (event.type().startsWith(u"m.call."_s) && !event.isLocalEcho())
                seen.push_back(event.json());
        });
    }

    // The events of that type the other party sent.
    std::vector<json> seenOf(const QString& type) const
    {
        std::vector<json> found;
        for (const json& event : seen) {
            if (zv::platform::json::readString(event, "type") == type
                && zv::platform::json::readString(event, "sender") != client.userId())
                found.push_back(event);
        }
        return found;
    }

    Client& client;
    zv::ClientCallChannel channel;
    zv::test::FakeWebRTCService media;
    zv::MatrixVoIPService voip;
    QStringList incoming, connected, hangups, rejects;
    bool incomingVideo = false;
    std::vector<json> seen;
};

class CallSignallingSynapse : public ClientSynapse
{
protected:
    void TearDown() override
    {
        encryption_.clear();
        ClientSynapse::TearDown();
    }

    void encrypt(Client& client)
    {
        encryption_.push_back(std::make_unique<e2ee::ClientEncryption>(client, zv::platform::crypto::randomBytes(32)));
        runTask(encryption_.back()->start());
    }

    // An encrypted direct chat of `a` with `b`, joined by both.
    QString encryptedDirectChat(Client& a, Client& b)
    {
        json body = json::object();
        body["preset"] = "trusted_private_chat";
        body["is_direct"] = true;
        body["invite"] = json::array({b.userId().toStdString()});
        body["initial_state"] = json::array({json{{"type", "m.room.encryption"}, {"state_key", ""},
            {"content", {{"algorithm", "m.megolm.v1.aes-sha2"}}}}});
        const QString roomId = createRoom(a, body);
        runTask(b.request("POST", Api::clientPath({u"join"_s, roomId}), {}, json::object()));
        EXPECT_TRUE(runTask(b.waitForRoomJoined(roomId, 20s), 30s));
        EXPECT_TRUE(zv::test::waitUntil([&] { return a.room(roomId) && a.room(roomId)->isEncrypted(); }, 20s));
        EXPECT_TRUE(zv::test::waitUntil([&] { return b.room(roomId) && b.room(roomId)->isEncrypted(); }, 20s));
        return roomId;
    }

    zv::SystemRoomServiceClock clock_;
    std::vector<std::unique_ptr<e2ee::ClientEncryption>> encryption_;
};

TEST_F(CallSignallingSynapse, AVideoCallIsInvitedAnsweredAndHungUpWithTheFieldsOtherClientsRead)
{
    Client& aliceClient = loggedInClient(u"call-alice"_s);
    Client& bobClient = loggedInClient(u"call-bob"_s);
    encrypt(aliceClient);
    encrypt(bobClient);
    const QString roomId = encryptedDirectChat(aliceClient, bobClient);
    Party alice(aliceClient, clock_);
    Party bob(bobClient, clock_);

    runTask(alice.voip.startVideoCall(roomId, bobClient.userId()));
    const QString callId = alice.voip.callId().value_or(QString());
    alice.media.gather(u"candidate:1 1 UDP 2122260223 192.168.1.2 50000 typ host"_s);
    alice.media.gather(u"candidate:2 1 UDP 2122260223 10.0.0.2 50001 typ host"_s);
    ASSERT_TRUE(zv::test::waitUntil([&] { return bob.incoming == QStringList{callId}; }, 30s));
    EXPECT_TRUE(bob.incomingVideo);

    runTask(bob.voip.answerCall(true));
    bob.media.gather(u"candidate:3 1 UDP 2122260223 192.168.1.3 50002 typ host"_s);
    EXPECT_EQ(bob.connected, QStringList{callId});
    ASSERT_TRUE(zv::test::waitUntil([&] { return alice.connected == QStringList{callId}; }, 30s));
    ASSERT_TRUE(zv::test::waitUntil([&] { return bob.media.remoteCandidates.size() == 2; }, 30s))
        << "the caller's candidates reach the callee's connection after its answer";
    ASSERT_TRUE(zv::test::waitUntil([&] { return alice.media.remoteCandidates.size() == 1; }, 30s));
    ASSERT_TRUE(zv::test::waitUntil([&] { return !bob.seenOf(u"m.call.select_answer"_s).empty(); }, 30s));

    runTask(alice.voip.hangUp());
    ASSERT_TRUE(zv::test::waitUntil([&] { return bob.hangups == QStringList{callId + u" user_hangup"_s}; }, 30s));
    EXPECT_FALSE(bob.voip.callId());

    // What bob's client decrypted from the room.
    const std::vector<json> invites = bob.seenOf(u"m.call.invite"_s);
    ASSERT_EQ(invites.size(), 1u);
    const json& invite = invites[0]["content"];
    EXPECT_EQ(invite["call_id"], callId.toStdString());
    EXPECT_TRUE(invite["version"].is_string());
    EXPECT_EQ(invite["version"], "1");
    EXPECT_TRUE(invite["lifetime"].is_number_integer());
    EXPECT_EQ(invite["lifetime"], 60000);
    EXPECT_EQ(invite["party_id"], aliceClient.deviceId().toStdString());
    EXPECT_EQ(invite["offer"]["type"], "offer");

    const std::vector<json> answers = alice.seenOf(u"m.call.answer"_s);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0]["content"]["party_id"], bobClient.deviceId().toStdString());
    EXPECT_EQ(answers[0]["content"]["version"], "1");
    const std::vector<json> selects = bob.seenOf(u"m.call.select_answer"_s);
    ASSERT_EQ(selects.size(), 1u);
    EXPECT_EQ(selects[0]["content"]["selected_party_id"], bobClient.deviceId().toStdString());

    const std::vector<json> candidates = bob.seenOf(u"m.call.candidates"_s);
    EXPECT_EQ(candidates.size(), 1u) << "one batch for a burst";
    ASSERT_FALSE(candidates.empty());
    EXPECT_EQ(candidates[0]["content"]["candidates"].size(), 2u);

    const std::vector<json> hangups = bob.seenOf(u"m.call.hangup"_s);
    ASSERT_EQ(hangups.size(), 1u);
    EXPECT_EQ(hangups[0]["content"]["reason"], "user_hangup");
    EXPECT_FALSE(hangups[0]["content"].contains("duration"));

    // The homeserver holds them encrypted.
    const QString inviteId = zv::platform::json::readString(invites[0], "event_id");
    const json onServer = runTask(bobClient.request("GET", Api::clientPath({u"rooms"_s, roomId, u"event"_s, inviteId})));
    EXPECT_EQ(zv::platform::json::readString(onServer, "type"), u"m.room.encrypted"_s);
    EXPECT_EQ(onServer.dump().find("m=audio"), std::string::npos);
}

TEST_F(CallSignallingSynapse, AnInviteDuringACallIsAnsweredBusy)
{
    Client& aliceClient = loggedInClient(u"busy-alice"_s);
    Client& bobClient = loggedInClient(u"busy-bob"_s);
    Client& carolClient = loggedInClient(u"busy-carol"_s);
    encrypt(aliceClient);
    encrypt(bobClient);
    encrypt(carolClient);
    const QString withAlice = encryptedDirectChat(aliceClient, bobClient);
    const QString withCarol = encryptedDirectChat(carolClient, bobClient);
    Party alice(aliceClient, clock_);
    Party bob(bobClient, clock_);
    Party carol(carolClient, clock_);

    runTask(alice.voip.startVoiceCall(withAlice, bobClient.userId()));
    const QString first = alice.voip.callId().value_or(QString());
    ASSERT_TRUE(zv::test::waitUntil([&] { return bob.incoming == QStringList{first}; }, 30s));
    EXPECT_FALSE(bob.incomingVideo);

    runTask(carol.voip.startVideoCall(withCarol, bobClient.userId()));
    const QString second = carol.voip.callId().value_or(QString());
    ASSERT_TRUE(zv::test::waitUntil([&] { return carol.rejects == QStringList{second + u" user_busy"_s}; }, 30s));
    EXPECT_FALSE(carol.voip.callId());
    EXPECT_EQ(bob.voip.callId(), first) << "the ringing call goes on";
    EXPECT_EQ(bob.incoming, QStringList{first});
}

} // namespace
} // namespace matrix::test
