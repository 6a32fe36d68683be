#include "platform/matrix/e2ee/e2ee_error.h"
#include "platform/matrix/e2ee/megolm_inbound_session.h"
#include "platform/matrix/e2ee/megolm_outbound_session.h"
#include "platform/matrix/e2ee/megolm_payload.h"
#include "platform/matrix/e2ee/room_key_content.h"

#include "error_code.h"

#include <gtest/gtest.h>

#include <functional>

using namespace matrix::e2ee;
using matrix::e2ee::test::errorOf;

namespace {

const QString kRoom = QStringLiteral("!room:example.org");
const QString kSenderKey = QStringLiteral("SenderCurve25519KeySenderCurve25519KeySend");

class MegolmPayloadTest : public ::testing::Test
{
protected:
    // The m.room.encrypted event as the server delivers it.
    nlohmann::json encryptedEvent(const QString& type, const nlohmann::json& content, const QString& room = kRoom)
    {
        const QByteArray plaintext = QByteArray::fromStdString(megolmPlaintext(room, type, content).dump());
        return {
            {"type", "m.room.encrypted"},
            {"event_id", "$event"},
            {"sender", "@alice:example.org"},
            {"origin_server_ts", 1700000000000},
            {"room_id", kRoom.toStdString()},
            {"content", megolmEncryptedContent(outbound.encrypt(plaintext), kSenderKey, QStringLiteral("ALICEDEV"),
                                               outbound.sessionId(), content)},
        };
    }

    // What the receiving side does with it: read the envelope, decrypt, check and rebuild the event.
    nlohmann::json receive(const nlohmann::json& event)
    {
        const auto envelope = parseMegolmEncryptedContent(event["content"]);
        const auto clear = parseMegolmPlaintext(inbound.decrypt(envelope.ciphertext).plaintext, kRoom);
        return decryptedRoomEvent(event, clear);
    }

    MegolmOutboundSession outbound = MegolmOutboundSession::create();
    MegolmInboundSession inbound = MegolmInboundSession::fromSessionKey(outbound.sessionKey());
};

} // namespace

TEST_F(MegolmPayloadTest, RoundTripsAnyEventType)
{
    const nlohmann::json content = {{"msgtype", "m.text"}, {"body", "hi"}};
    const auto event = encryptedEvent(QStringLiteral("m.room.message"), content);
    EXPECT_EQ(event["content"]["algorithm"], "m.megolm.v1.aes-sha2");
    EXPECT_EQ(event["content"]["session_id"], outbound.sessionId().toStdString());
    EXPECT_EQ(event["content"]["sender_key"], kSenderKey.toStdString());
    EXPECT_EQ(event["content"]["device_id"], "ALICEDEV");
    EXPECT_FALSE(event["content"].contains("m.relates_to"));

    const auto decrypted = receive(event);
    EXPECT_EQ(decrypted["type"], "m.room.message");
    EXPECT_EQ(decrypted["content"], content);
    EXPECT_EQ(decrypted["event_id"], "$event");
    EXPECT_EQ(decrypted["sender"], "@alice:example.org");
    EXPECT_EQ(decrypted["origin_server_ts"], 1700000000000);

    const auto custom = receive(encryptedEvent(QStringLiteral("im.vanu.face_template"), {{"v", 1}}));
    EXPECT_EQ(custom["type"], "im.vanu.face_template");
}

TEST_F(MegolmPayloadTest, RelationTravelsInTheClearAndWins)
{
    const nlohmann::json relation = {{"rel_type", "m.replace"}, {"event_id", "$original"}};
    const nlohmann::json content = {{"body", "* edited"}, {"m.relates_to", relation}};
    auto event = encryptedEvent(QStringLiteral("m.room.message"), content);
    EXPECT_EQ(event["content"]["m.relates_to"], relation);
    EXPECT_EQ(receive(event)["content"]["m.relates_to"], relation);

    // The server and the clear wrapper decide: a relation only inside the payload is not believed.
    auto replaced = encryptedEvent(QStringLiteral("m.room.message"), content);
    replaced["content"]["m.relates_to"] = {{"rel_type", "m.thread"}, {"event_id", "$root"}};
    EXPECT_EQ(receive(replaced)["content"]["m.relates_to"]["event_id"], "$root");
    auto stripped = encryptedEvent(QStringLiteral("m.room.message"), content);
    stripped["content"].erase("m.relates_to");
    EXPECT_FALSE(receive(stripped)["content"].contains("m.relates_to"));
}

TEST_F(MegolmPayloadTest, EventMovedToAnotherRoomIsRefused)
{
    const auto event = encryptedEvent(QStringLiteral("m.room.message"), {{"body", "x"}},
                                      QStringLiteral("!other:example.org"));
    EXPECT_EQ(errorOf([&] { receive(event); }), E2eeErrorCode::Mismatch);
}

TEST(MegolmPlaintext, MalformedPayloadIsRefused)
{
    struct Case {
        const char* name;
        QByteArray text;
        E2eeErrorCode expected;
    };
    const Case cases[] = {
        {"room_id missing", R"({"type":"m.room.message","content":{}})", E2eeErrorCode::Mismatch},
        {"room_id a number", R"({"type":"m.room.message","content":{},"room_id":5})", E2eeErrorCode::Mismatch},
        {"type missing", R"({"content":{},"room_id":"!room:example.org"})", E2eeErrorCode::BadMessage},
        {"content a string", R"({"type":"m.room.message","content":"x","room_id":"!room:example.org"})",
         E2eeErrorCode::BadMessage},
        {"truncated", R"({"type":"m.room.message","content":{)", E2eeErrorCode::BadMessage},
        {"array", R"([1,2,3])", E2eeErrorCode::BadMessage},
    };
    for (const auto& item : cases)
        EXPECT_EQ(errorOf([&] { parseMegolmPlaintext(item.text, kRoom); }), item.expected) << item.name;
}

TEST(MegolmEnvelope, MalformedContentIsRefused)
{
    const nlohmann::json good = {{"algorithm", "m.megolm.v1.aes-sha2"}, {"ciphertext", "AwgA"}, {"session_id", "S"}};
    EXPECT_EQ(parseMegolmEncryptedContent(good).sessionId, QStringLiteral("S"));
    const std::vector<std::pair<const char*, std::function<void(nlohmann::json&)>>> cases = {
        {"olm algorithm", [](auto& c) { c["algorithm"] = "m.olm.v1.curve25519-aes-sha2"; }},
        {"ciphertext missing", [](auto& c) { c.erase("ciphertext"); }},
        {"ciphertext an object", [](auto& c) { c["ciphertext"] = nlohmann::json::object(); }},
        {"session_id missing", [](auto& c) { c.erase("session_id"); }},
        {"session_id empty", [](auto& c) { c["session_id"] = ""; }},
        {"not an object", [](auto& c) { c = 3; }},
    };
    for (const auto& [name, change] : cases) {
        nlohmann::json content = good;
        change(content);
        EXPECT_EQ(errorOf([&] { parseMegolmEncryptedContent(content); }), E2eeErrorCode::BadMessage) << name;
    }
}

TEST(BadEncrypted, SubstituteNamesKindAndSession)
{
    const nlohmann::json encrypted = {{"algorithm", "m.megolm.v1.aes-sha2"}, {"ciphertext", "AwgA"},
                                      {"session_id", "S1"}, {"sender_key", "K1"}};
    struct Case {
        DecryptionFailure kind;
        const char* error;
    };
    for (const auto& [kind, error] : {Case{DecryptionFailure::missingKey, "UNKNOWN_INBOUND_SESSION_ID"},
                                      Case{DecryptionFailure::earlierIndex, "UNKNOWN_MESSAGE_INDEX"},
                                      Case{DecryptionFailure::bad, "BAD_ENCRYPTED"}}) {
        const auto content = badEncryptedContent(kind, encrypted);
        EXPECT_EQ(content["msgtype"], "m.bad.encrypted");
        EXPECT_EQ(content["error"], error);
        EXPECT_EQ(content["session_id"], "S1");
        EXPECT_EQ(content["sender_key"], "K1");
        EXPECT_EQ(content["algorithm"], "m.megolm.v1.aes-sha2");
        EXPECT_TRUE(content["error_message"].is_string());
        EXPECT_EQ(std::string(content["body"]).rfind("Unable to decrypt", 0), 0u);
        EXPECT_FALSE(content.contains("ciphertext"));
    }
    EXPECT_EQ(badEncryptedContent(DecryptionFailure::missingKey, encrypted)["error_message"],
              "The sender has not sent us the session key.");
    EXPECT_EQ(badEncryptedContent(DecryptionFailure::bad, encrypted, QStringLiteral("invalid MAC"))["error_message"],
              "invalid MAC");
    EXPECT_FALSE(badEncryptedContent(DecryptionFailure::bad, nullptr).contains("session_id"));

    EXPECT_EQ(decryptionFailureFor(E2eeErrorCode::UnknownMessageIndex), DecryptionFailure::earlierIndex);
    EXPECT_EQ(decryptionFailureFor(E2eeErrorCode::BadMac), DecryptionFailure::bad);
    EXPECT_EQ(decryptionFailureFor(E2eeErrorCode::Mismatch), DecryptionFailure::bad);
}

TEST(RoomKeyContent, RoundTripsAndStartsAUsableSession)
{
    auto outbound = MegolmOutboundSession::create();
    const RoomKey key{QString(), kRoom, outbound.sessionId(), outbound.sessionKey(), true};
    const auto content = roomKeyContent(key);
    EXPECT_EQ(content["algorithm"], "m.megolm.v1.aes-sha2");

    const auto parsed = parseRoomKeyContent(content);
    EXPECT_EQ(parsed.roomId, kRoom);
    EXPECT_EQ(parsed.sessionId, outbound.sessionId());
    EXPECT_TRUE(parsed.sharedHistory);
    auto inbound = MegolmInboundSession::fromSessionKey(parsed.sessionKey);
    EXPECT_EQ(inbound.decrypt(outbound.encrypt("x")).plaintext, QByteArray("x"));
}

TEST(RoomKeyContent, ForwardedKeyRoundTripsWithItsChain)
{
    auto outbound = MegolmOutboundSession::create();
    auto original = MegolmInboundSession::fromSessionKey(outbound.sessionKey());
    ForwardedRoomKey key;
    key.roomId = kRoom;
    key.senderKey = kSenderKey;
    key.senderClaimedEd25519 = QStringLiteral("ed");
    key.forwardingChain = {QStringLiteral("hop1")};
    key.sessionId = original.sessionId();
    key.sessionKey = original.exportAt(0);

    const auto parsed = parseForwardedRoomKeyContent(forwardedRoomKeyContent(key));
    EXPECT_EQ(parsed.senderKey, kSenderKey);
    EXPECT_EQ(parsed.senderClaimedEd25519, QStringLiteral("ed"));
    EXPECT_EQ(parsed.forwardingChain, QStringList{QStringLiteral("hop1")});
    EXPECT_FALSE(parsed.sharedHistory);
    EXPECT_EQ(MegolmInboundSession::fromExportedKey(parsed.sessionKey).sessionId(), outbound.sessionId());
}

TEST(RoomKeyContent, MalformedContentIsRefused)
{
    const nlohmann::json roomKey = roomKeyContent({QString(), kRoom, QStringLiteral("S"), "KEY", false});
    const std::vector<std::pair<const char*, std::function<void(nlohmann::json&)>>> roomKeyCases = {
        {"other algorithm", [](auto& c) { c["algorithm"] = "m.olm.v1.curve25519-aes-sha2"; }},
        {"session_key missing", [](auto& c) { c.erase("session_key"); }},
        {"room_id a number", [](auto& c) { c["room_id"] = 1; }},
        {"session_id empty", [](auto& c) { c["session_id"] = ""; }},
    };
    for (const auto& [name, change] : roomKeyCases) {
        nlohmann::json content = roomKey;
        change(content);
        EXPECT_EQ(errorOf([&] { parseRoomKeyContent(content); }), E2eeErrorCode::BadMessage) << name;
    }
    nlohmann::json notBoolean = roomKey;
    notBoolean["shared_history"] = "true";
    EXPECT_FALSE(parseRoomKeyContent(notBoolean).sharedHistory);

    ForwardedRoomKey key{QString(), kRoom, kSenderKey, QStringLiteral("ed"), {}, QStringLiteral("S"), "KEY", false};
    const nlohmann::json forwarded = forwardedRoomKeyContent(key);
    const std::vector<std::pair<const char*, std::function<void(nlohmann::json&)>>> forwardedCases = {
        {"chain missing", [](auto& c) { c.erase("forwarding_curve25519_key_chain"); }},
        {"chain with a number", [](auto& c) { c["forwarding_curve25519_key_chain"] = {1}; }},
        {"claimed key missing", [](auto& c) { c.erase("sender_claimed_ed25519_key"); }},
        {"sender_key missing", [](auto& c) { c.erase("sender_key"); }},
    };
    for (const auto& [name, change] : forwardedCases) {
        nlohmann::json content = forwarded;
        change(content);
        EXPECT_EQ(errorOf([&] { parseForwardedRoomKeyContent(content); }), E2eeErrorCode::BadMessage) << name;
    }
}
