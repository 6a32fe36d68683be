#include "platform/matrix/e2ee/e2ee_error.h"
#include "platform/matrix/e2ee/olm_account.h"
#include "platform/matrix/e2ee/olm_payload.h"
#include "platform/matrix/e2ee/olm_session.h"
#include "platform/matrix/e2ee/signing.h"

#include "error_code.h"

#include <gtest/gtest.h>

#include <functional>

using namespace matrix::e2ee;
using matrix::e2ee::test::errorOf;

namespace {

const QString kAlice = QStringLiteral("@alice:example.org");
const QString kBob = QStringLiteral("@bob:example.org");

// Alice's device sends an Olm-encrypted to-device event to Bob's device.
class OlmPayloadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        bob.generateOneTimeKeys(1);
        const QString oneTimeKey = bob.unpublishedOneTimeKeys().front().publicKey;
        bob.markKeysAsPublished();
        aliceSession.emplace(OlmSession::createOutbound(alice, bobKeys().curve25519, oneTimeKey));
    }

    IdentityKeys aliceKeys() const { return alice.identityKeys(); }
    IdentityKeys bobKeys() const { return bob.identityKeys(); }

    nlohmann::json payload() const
    {
        return olmPlaintext(QStringLiteral("m.room_key"), {{"session_id", "S"}}, kAlice, aliceKeys().ed25519, kBob,
                            bobKeys().ed25519);
    }

    // What Bob expects of a payload from Alice's device, whose keys his device list knows.
    OlmPayloadExpectations expectations() const
    {
        return {kAlice, aliceKeys().curve25519, kBob, bobKeys().ed25519, aliceKeys().ed25519};
    }

    // Alice's signed device keys, as she would put them into sender_device_keys.
    nlohmann::json aliceDeviceKeys()
    {
        nlohmann::json keys = {
            {"user_id", kAlice.toStdString()},
            {"device_id", "ALICEDEV"},
            {"algorithms", {"m.olm.v1.curve25519-aes-sha2", "m.megolm.v1.aes-sha2"}},
            {"keys",
             {{"curve25519:ALICEDEV", aliceKeys().curve25519.toStdString()},
              {"ed25519:ALICEDEV", aliceKeys().ed25519.toStdString()}}},
        };
        OlmAccountSigner signer(alice);
        return signJson(keys, kAlice, QStringLiteral("ALICEDEV"), signer);
    }

    OlmAccount alice = OlmAccount::create();
    OlmAccount bob = OlmAccount::create();
    std::optional<OlmSession> aliceSession;
};

} // namespace

TEST_F(OlmPayloadTest, RoundTripsThroughTheToDeviceContent)
{
    const OlmMessage message = aliceSession->encrypt(QByteArray::fromStdString(payload().dump()));
    const auto content = olmEncryptedContent(aliceKeys().curve25519, {{bobKeys().curve25519, message}});
    EXPECT_EQ(content["algorithm"], "m.olm.v1.curve25519-aes-sha2");
    EXPECT_EQ(content["ciphertext"][bobKeys().curve25519.toStdString()]["type"], 0);

    const auto envelope = parseOlmEncryptedContent(content, bobKeys().curve25519);
    EXPECT_EQ(envelope.senderKey, aliceKeys().curve25519);
    auto inbound = OlmSession::createInbound(bob, envelope.senderKey, envelope.message);
    const auto result = parseOlmPlaintext(inbound.plaintext, expectations());

    EXPECT_EQ(result.type, QStringLiteral("m.room_key"));
    EXPECT_EQ(result.content, nlohmann::json({{"session_id", "S"}}));
    EXPECT_EQ(result.senderEd25519, aliceKeys().ed25519);
    EXPECT_TRUE(result.checks.passed());
    EXPECT_EQ(result.checks.senderDevice, SenderKeyCheck::Matches);
    EXPECT_FALSE(result.checks.senderDeviceKeysValid.has_value());
}

TEST_F(OlmPayloadTest, PlaintextCarriesTheBindingFields)
{
    const auto plaintext = payload();
    EXPECT_EQ(plaintext["sender"], kAlice.toStdString());
    EXPECT_EQ(plaintext["recipient"], kBob.toStdString());
    EXPECT_EQ(plaintext["recipient_keys"]["ed25519"], bobKeys().ed25519.toStdString());
    EXPECT_EQ(plaintext["keys"]["ed25519"], aliceKeys().ed25519.toStdString());
    EXPECT_EQ(plaintext["type"], "m.room_key");
}

struct CheckCase {
    const char* name;
    std::function<void(nlohmann::json& payload, OlmPayloadExpectations& expected)> change;
    bool sender;
    bool recipient;
    bool recipientKey;
    SenderKeyCheck senderDevice;
    bool passed;
};

class OlmPayloadChecksTable : public OlmPayloadTest, public ::testing::WithParamInterface<CheckCase>
{
};

TEST_P(OlmPayloadChecksTable, ReportsEachCheck)
{
    nlohmann::json plaintext = payload();
    auto expected = expectations();
    GetParam().change(plaintext, expected);

    const auto checks = parseOlmPlaintext(QByteArray::fromStdString(plaintext.dump()), expected).checks;

    EXPECT_EQ(checks.senderMatches, GetParam().sender);
    EXPECT_EQ(checks.recipientMatches, GetParam().recipient);
    EXPECT_EQ(checks.recipientKeyMatches, GetParam().recipientKey);
    EXPECT_EQ(checks.senderDevice, GetParam().senderDevice);
    EXPECT_EQ(checks.passed(), GetParam().passed);
}

INSTANTIATE_TEST_SUITE_P(
    Table, OlmPayloadChecksTable,
    ::testing::Values(
        CheckCase{"AllMatch", [](auto&, auto&) {}, true, true, true, SenderKeyCheck::Matches, true},
        CheckCase{"WrongRecipient", [](auto& p, auto&) { p["recipient"] = "@eve:example.org"; }, true, false, true,
                  SenderKeyCheck::Matches, false},
        CheckCase{"WrongRecipientKey",
                  [](auto& p, auto&) { p["recipient_keys"]["ed25519"] = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"; },
                  true, true, false, SenderKeyCheck::Matches, false},
        CheckCase{"SenderIsNotTheToDeviceSender", [](auto&, auto& e) { e.sender = QStringLiteral("@mallory:x"); },
                  false, true, true, SenderKeyCheck::Matches, false},
        CheckCase{"ClaimedKeyIsNotTheSenderDevices",
                  [](auto&, auto& e) { e.knownSenderEd25519 = QStringLiteral("BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB"); },
                  true, true, true, SenderKeyCheck::Mismatch, false},
        CheckCase{"SenderDeviceUnknown", [](auto&, auto& e) { e.knownSenderEd25519.reset(); }, true, true, true,
                  SenderKeyCheck::Unknown, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OlmPayloadTest, ChecksSenderDeviceKeysWhenPresent)
{
    auto expected = expectations();
    expected.knownSenderEd25519.reset();

    nlohmann::json plaintext = payload();
    plaintext["sender_device_keys"] = aliceDeviceKeys();
    auto result = parseOlmPlaintext(QByteArray::fromStdString(plaintext.dump()), expected);
    EXPECT_EQ(result.checks.senderDeviceKeysValid, true);
    EXPECT_TRUE(result.checks.passed());
    ASSERT_TRUE(result.senderDeviceKeys.has_value());

    const std::vector<std::function<void(nlohmann::json&)>> breaks = {
        [](auto& keys) { keys["keys"]["curve25519:ALICEDEV"] = "CCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCC"; },
        [](auto& keys) { keys["user_id"] = "@mallory:example.org"; },
        [](auto& keys) { keys["algorithms"].push_back("extra"); },  // no longer matches its signature
        [](auto& keys) { keys.erase("signatures"); },
        [](auto& keys) { keys = "not an object"; },
    };
    for (std::size_t i = 0; i < breaks.size(); ++i) {
        nlohmann::json broken = payload();
        broken["sender_device_keys"] = aliceDeviceKeys();
        breaks[i](broken["sender_device_keys"]);
        result = parseOlmPlaintext(QByteArray::fromStdString(broken.dump()), expected);
        EXPECT_EQ(result.checks.senderDeviceKeysValid, false) << "case " << i;
        EXPECT_FALSE(result.checks.passed()) << "case " << i;
    }
}

TEST_F(OlmPayloadTest, MalformedPlaintextIsRefused)
{
    const std::vector<std::pair<const char*, std::function<void(nlohmann::json&)>>> cases = {
        {"type missing", [](auto& p) { p.erase("type"); }},
        {"content not an object", [](auto& p) { p["content"] = "text"; }},
        {"sender missing", [](auto& p) { p.erase("sender"); }},
        {"recipient a number", [](auto& p) { p["recipient"] = 7; }},
        {"recipient_keys missing", [](auto& p) { p.erase("recipient_keys"); }},
        {"recipient_keys.ed25519 missing", [](auto& p) { p["recipient_keys"] = nlohmann::json::object(); }},
        {"keys missing", [](auto& p) { p.erase("keys"); }},
        {"keys.ed25519 not a string", [](auto& p) { p["keys"]["ed25519"] = nlohmann::json::array(); }},
        {"not an object", [](auto& p) { p = nlohmann::json::array({1, 2}); }},
    };
    for (const auto& [name, change] : cases) {
        nlohmann::json plaintext = payload();
        change(plaintext);
        EXPECT_EQ(errorOf([&] { parseOlmPlaintext(QByteArray::fromStdString(plaintext.dump()), expectations()); }),
                  E2eeErrorCode::BadMessage)
            << name;
    }
    for (const QByteArray& text : {QByteArray("{\"type\": \"m.room_key\", "), QByteArray(), QByteArray("\xff\xfe")})
        EXPECT_EQ(errorOf([&] { parseOlmPlaintext(text, expectations()); }), E2eeErrorCode::BadMessage);
}

TEST_F(OlmPayloadTest, MalformedEnvelopeIsRefused)
{
    const OlmMessage message = aliceSession->encrypt("x");
    const std::string ours = bobKeys().curve25519.toStdString();
    const std::vector<std::pair<const char*, std::function<void(nlohmann::json&)>>> cases = {
        {"megolm algorithm", [](auto& c) { c["algorithm"] = "m.megolm.v1.aes-sha2"; }},
        {"no entry for us", [&](auto& c) { c["ciphertext"].erase(ours); }},
        {"ciphertext not an object", [](auto& c) { c["ciphertext"] = "abc"; }},
        {"type 2", [&](auto& c) { c["ciphertext"][ours]["type"] = 2; }},
        {"type as text", [&](auto& c) { c["ciphertext"][ours]["type"] = "0"; }},
        {"body missing", [&](auto& c) { c["ciphertext"][ours].erase("body"); }},
        {"sender_key missing", [](auto& c) { c.erase("sender_key"); }},
        {"content not an object", [](auto& c) { c = nullptr; }},
    };
    for (const auto& [name, change] : cases) {
        nlohmann::json content = olmEncryptedContent(aliceKeys().curve25519, {{bobKeys().curve25519, message}});
        change(content);
        EXPECT_EQ(errorOf([&] { parseOlmEncryptedContent(content, bobKeys().curve25519); }), E2eeErrorCode::BadMessage)
            << name;
    }
}

// A to-device send with an empty ciphertext must never be built.
TEST_F(OlmPayloadTest, EncryptedContentNeedsRealCiphertexts)
{
    EXPECT_EQ(errorOf([&] { olmEncryptedContent(aliceKeys().curve25519, {}); }), E2eeErrorCode::InvalidArgument);
    EXPECT_EQ(errorOf([&] {
                  olmEncryptedContent(aliceKeys().curve25519, {{bobKeys().curve25519, {OlmMessageType::PreKey, {}}}});
              }),
              E2eeErrorCode::InvalidArgument);
}
