// Our client and a peer built on an independent Olm/Megolm implementation, on the local homeserver: in a shared
// encrypted room each side's messages reach the other as ciphertext and are decrypted there, both sides
// agreeing on who sent them with which device keys; and as two devices of one user they verify each other
// by emoji, each showing the same sequence and each ending with the other device verified.
#include "tests/interop/interop_peer.h"

#include "platform/matrix/api/event_content.h"
#include "platform/matrix/e2ee/client_encryption.h"
#include "platform/matrix/e2ee/verification_manager.h"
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

QString text(const json& object, const char* key)
{
    return QString::fromStdString(object.value(key, std::string()));
}

class Interop : public ClientSynapse
{
protected:
    void TearDown() override
    {
        encryption_.reset();
        ClientSynapse::TearDown();
    }

    e2ee::ClientEncryption& encrypt(Client& client)
    {
        encryption_ = std::make_unique<e2ee::ClientEncryption>(client, zv::platform::crypto::randomBytes(32));
        runTask(encryption_->start());
        return *encryption_;
    }

    // Collects the clear messages our client's sync announces.
    void listen(Client& client)
    {
        QObject::connect(&client, &Client::timelineEvent, &scope_, [this](const QString&, const Event& event) {
            if (event.type() == u"m.room.message"_s && !event.isLocalEcho())
                received_.push_back(event);
        });
    }

    const Event* receivedWithBody(const QString& body) const
    {
        for (const auto& event : received_) {
            if (readString(event.content(), "body") == body)
                return &event;
        }
        return nullptr;
    }

    // The event as the server stores it, read by our client.
    json onServer(Client& client, const QString& roomId, const QString& eventId)
    {
        return runTask(client.request("GET", Api::clientPath({u"rooms"_s, roomId, u"event"_s, eventId})));
    }

    QObject scope_;
    std::unique_ptr<e2ee::ClientEncryption> encryption_;
    std::vector<Event> received_;
};

TEST_F(Interop, EncryptedMessagesTravelBothWaysBetweenOurClientAndTheIndependentPeer)
{
    Client& ours = loggedInClient(u"interop"_s);
    auto& crypto = encrypt(ours);
    listen(ours);
    const auto ownKeys = crypto.machine().identityKeys();

    const auto peerUser = runTask(zv::test::registerUser(u"interop-peer"_s));
    zv::test::InteropPeer peer;
    const json login = peer.call({{"cmd", "login"},
                                  {"homeserver", zv::test::homeserverUrl().toString().toStdString()},
                                  {"user", peerUser.localpart.toStdString()},
                                  {"password", peerUser.password.toStdString()}});
    ASSERT_EQ(text(login, "userId"), peerUser.userId);
    const QString peerDevice = text(login, "deviceId");
    const QString peerCurve = text(login, "curve25519");

    json body = json::object();
    body["preset"] = "private_chat";
    body["invite"] = json::array({peerUser.userId.toStdString()});
    body["initial_state"] = json::array({json{{"type", "m.room.encryption"}, {"state_key", ""},
                                              {"content", {{"algorithm", "m.megolm.v1.aes-sha2"}}}}});
    const QString roomId = createRoom(ours, body);
    ASSERT_TRUE(waitUntil([&] { return ours.room(roomId) && ours.room(roomId)->isEncrypted(); }, 20s));
    // Our client already holds a room key when the peer's device joins: the next message must reach it anyway.
    runTask(ours.sender().sendEvent(roomId, u"m.room.message"_s, content::plain(u"before the peer joined"_s)));
    peer.call({{"cmd", "join"}, {"roomId", roomId.toStdString()}});
    ASSERT_TRUE(waitUntil([&] { return ours.room(roomId)->joinedMemberCount() == 2; }, 20s));

    // Two messages each way, alternating, so each side ratchets a session it received and one it created.
    const std::vector<std::pair<QString, QString>> rounds = {
        {u"hello from our client"_s, u"hello from the peer"_s},
        {u"second from our client"_s, u"second from the peer"_s},
    };
    for (const auto& [ourBody, peerBody] : rounds) {
        SCOPED_TRACE(ourBody.toStdString());
        const QString sent = runTask(ours.sender().sendEvent(roomId, u"m.room.message"_s, content::plain(ourBody)));
        const json stored = onServer(ours, roomId, sent);
        EXPECT_EQ(readString(stored, "type"), u"m.room.encrypted"_s);
        EXPECT_EQ(stored.dump().find(ourBody.toStdString()), std::string::npos);

        const json atPeer = peer.call({{"cmd", "waitMessage"}, {"roomId", roomId.toStdString()},
                                       {"body", ourBody.toStdString()}, {"timeoutMs", 30000}});
        EXPECT_TRUE(atPeer.value("encrypted", false));
        EXPECT_EQ(text(atPeer, "eventId"), sent);
        EXPECT_EQ(text(atPeer, "sender"), ours.userId());
        EXPECT_EQ(text(atPeer, "senderDevice"), ours.deviceId());
        EXPECT_EQ(text(atPeer, "senderCurve25519Key"), ownKeys.curve25519);

        const json peerSent = peer.call({{"cmd", "send"}, {"roomId", roomId.toStdString()},
                                         {"body", peerBody.toStdString()}});
        const QString peerEventId = text(peerSent, "eventId");
        const json peerStored = onServer(ours, roomId, peerEventId);
        EXPECT_EQ(readString(peerStored, "type"), u"m.room.encrypted"_s);
        EXPECT_EQ(peerStored.dump().find(peerBody.toStdString()), std::string::npos);

        ASSERT_TRUE(waitUntil([&, &peerBody = peerBody] { return receivedWithBody(peerBody) != nullptr; }, 30s))
            << peer.diagnostics().toStdString();
        const Event* arrived = receivedWithBody(peerBody);
        EXPECT_EQ(arrived->id(), peerEventId);
        EXPECT_EQ(arrived->sender(), peerUser.userId);
    }

    // Our client knows the peer's device under the keys the peer itself reports.
    const auto device = crypto.machine().deviceByCurveKey(peerUser.userId, peerCurve);
    ASSERT_TRUE(device.has_value());
    EXPECT_EQ(device->deviceId, peerDevice);
    EXPECT_EQ(device->ed25519(), text(login, "ed25519"));
}

TEST_F(Interop, EmojiVerificationWithThePeerAsAnotherDeviceOfOurUserMarksBothDevicesVerified)
{
    zv::test::TestUser user;
    Client& ours = loggedInClient(u"interop-verify"_s, &user);
    auto& crypto = encrypt(ours);
    // The client's own to-device intake feeds its verification manager.
    auto& verifications = crypto.verification();

    zv::test::InteropPeer peer;
    const json login = peer.call({{"cmd", "login"},
                                  {"homeserver", zv::test::homeserverUrl().toString().toStdString()},
                                  {"user", user.localpart.toStdString()},
                                  {"password", user.password.toStdString()}});
    const QString peerDevice = text(login, "deviceId");

    auto verification = runTask(verifications.requestVerification(peerDevice));
    ASSERT_TRUE(verification);
    const json accepted = peer.call({{"cmd", "verifyAccept"}, {"timeoutMs", 30000}});
    const std::string flowId = accepted.value("flowId", std::string());
    EXPECT_EQ(QString::fromStdString(flowId), verification->transactionId());
    EXPECT_EQ(text(accepted, "otherDevice"), ours.deviceId());
    ASSERT_TRUE(waitUntil([&] { return verification->state() == e2ee::KeyVerificationState::askChoice; }, 30s))
        << e2ee::keyVerificationStateText(verification->state()).toStdString();

    runTask(verification->continueVerification(u"m.sas.v1"_s));
    const json peerSas = peer.call({{"cmd", "verifySas"}, {"flowId", flowId}, {"timeoutMs", 30000}});
    ASSERT_TRUE(waitUntil([&] { return verification->state() == e2ee::KeyVerificationState::askSas; }, 30s))
        << e2ee::keyVerificationStateText(verification->state()).toStdString();

    // Both sides show the same seven emoji and the same three numbers.
    const auto emojis = verification->sasEmojis();
    const json& peerEmojis = peerSas.at("emoji");
    ASSERT_EQ(emojis.size(), 7u);
    ASSERT_EQ(peerEmojis.size(), emojis.size());
    for (std::size_t i = 0; i < emojis.size(); ++i) {
        EXPECT_EQ(peerEmojis[i].value("symbol", std::string()), std::string(emojis[i].symbol)) << "emoji " << i;
        EXPECT_EQ(peerEmojis[i].value("description", std::string()), std::string(emojis[i].name)) << "emoji " << i;
    }
    EXPECT_EQ(peerSas.at("decimals").get<std::vector<int>>(), verification->sasNumbers());

    runTask(verification->acceptSas());
    const json confirmed = peer.call({{"cmd", "verifyConfirm"}, {"flowId", flowId}, {"timeoutMs", 30000}});
    EXPECT_TRUE(confirmed.value("deviceVerified", false));
    ASSERT_TRUE(waitUntil([&] { return verification->state() == e2ee::KeyVerificationState::done; }, 30s))
        << e2ee::keyVerificationStateText(verification->state()).toStdString() << " "
        << verification->cancelReason().toStdString();
    const auto stored = ours.store().crypto().device(user.userId, peerDevice);
    ASSERT_TRUE(stored.has_value());
    EXPECT_TRUE(stored->verified);
    EXPECT_EQ(stored->ed25519(), text(login, "ed25519"));
}

} // namespace
} // namespace matrix::test
