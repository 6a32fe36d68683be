#include "platform/matrix/e2ee/signing.h"

#include "platform/crypto/base64.h"
#include "platform/matrix/e2ee/e2ee_error.h"
#include "platform/matrix/e2ee/olm_account.h"
#include "platform/matrix/e2ee/pk.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace matrix::e2ee {
namespace {

using nlohmann::json;

// The signing key of the Matrix JSON-signing test vectors (server name "domain", key "ed25519:1"). They
// give the seed as "YJDBA9Xnr2sVqXD9Vj7XVUnmFZcZrlw8Md7kMW+3XA1", whose last character carries non-zero spare
// bits that a strict base64 reader refuses; these are its bytes.
QByteArray publishedSeed()
{
    return QByteArray::fromHex("6090c103d5e7af6b15a970fd563ed75549e6159719ae5c3c31dee4316fb75c0d");
}
constexpr auto kPublishedPublicKey = "XGX0JRS2Af3be3knz2fBiRbApjm2Dh61gXDJA8kcJNI";
constexpr auto kPublishedEmptySignature =
    "K8280/U9SSy9IVtjBuVeLr+HpOB4BQFWbg+UZaADMtTdGYI7Geitb76LTrr5QV/7Xg4ahLwYGYZzuHGZKM5ZAQ";
constexpr auto kPublishedDataSignature =
    "KqmLSbO39/Bzb0QIYE82zqLwsA+PDzYIpIRA2sRQ4sL53+sN6/fpNSoqE7BP7vBZhG6kYdD13EIMJpvhJI+6Bw";

TEST(SignJson, ProducesThePublishedMatrixTestVectors)
{
    PkSigning key = PkSigning::fromSeed(publishedSeed());
    ASSERT_EQ(key.publicKey(), QString::fromLatin1(kPublishedPublicKey));
    PkSigningSigner signer(key);

    const json empty = signJson(json::object(), "domain", "1", signer);
    EXPECT_EQ(empty, json::parse(std::string(R"({"signatures":{"domain":{"ed25519:1":")") + kPublishedEmptySignature
                                 + "\"}}}"));

    const json data = signJson(json{{"one", 1}, {"two", "Two"}}, "domain", "1", signer);
    EXPECT_EQ(data.at("signatures").at("domain").at("ed25519:1"), kPublishedDataSignature);
    EXPECT_EQ(data.at("one"), 1);
}

TEST(SignJson, KeepsUnsignedAndOtherSignaturesOutOfTheSignedBytes)
{
    PkSigning key = PkSigning::fromSeed(publishedSeed());
    PkSigningSigner signer(key);
    const json input{{"one", 1},
                     {"two", "Two"},
                     {"unsigned", {{"age_ts", 922834800000}}},
                     {"signatures", {{"other.org", {{"ed25519:x", "kept"}}}}}};
    const json signedObject = signJson(input, "domain", "1", signer);
    EXPECT_EQ(signedObject.at("signatures").at("domain").at("ed25519:1"), kPublishedDataSignature);
    EXPECT_EQ(signedObject.at("signatures").at("other.org").at("ed25519:x"), "kept");
    EXPECT_EQ(signedObject.at("unsigned").at("age_ts"), 922834800000);
}

TEST(SignJson, RefusesWhatHasNoCanonicalForm)
{
    PkSigning key = PkSigning::generate();
    PkSigningSigner signer(key);
    EXPECT_THROW(signJson(json::array(), "u", "k", signer), E2eeError);
    EXPECT_THROW(signJson(json{{"n", 1.5}}, "u", "k", signer), E2eeError);
}

TEST(SignJson, OlmAccountSignsAsItsDevice)
{
    OlmAccount account = OlmAccount::create();
    OlmAccountSigner signer(account);
    EXPECT_EQ(signer.publicKey(), account.identityKeys().ed25519);
    const json deviceKeys = signJson(json{{"user_id", "@a:x"}, {"device_id", "DEV"}}, "@a:x", "DEV", signer);
    EXPECT_TRUE(verifyJsonSignature(deviceKeys, "@a:x", "DEV", account.identityKeys().ed25519));
}

// --- Verification table

struct VerifyCase
{
    const char* name;
    std::function<void(json& object, QString& userId, QString& keyName, QString& publicKey)> change;
    bool valid;
};

void PrintTo(const VerifyCase& c, std::ostream* os) { *os << c.name; }

class VerifyJsonSignature : public ::testing::TestWithParam<VerifyCase> {};

TEST_P(VerifyJsonSignature, AcceptsOnlyIntactSignedContent)
{
    json object{{"one", 1},
                {"two", "Two"},
                {"unsigned", {{"age_ts", 1}}},
                {"signatures", {{"domain", {{"ed25519:1", kPublishedDataSignature}}}}}};
    QString userId = "domain", keyName = "1", publicKey = kPublishedPublicKey;
    GetParam().change(object, userId, keyName, publicKey);
    EXPECT_EQ(verifyJsonSignature(object, userId, keyName, publicKey), GetParam().valid);
}

QString flipFirstCharacter(const QString& text)
{
    QString copy = text;
    copy[0] = copy[0] == u'A' ? u'B' : u'A';
    return copy;
}

INSTANTIATE_TEST_SUITE_P(
    Table, VerifyJsonSignature,
    ::testing::Values(
        VerifyCase{"Valid", [](json&, QString&, QString&, QString&) {}, true},
        VerifyCase{"UnsignedFieldChanged", [](json& o, QString&, QString&, QString&) { o["unsigned"]["age_ts"] = 99; }, true},
        VerifyCase{"UnsignedFieldRemoved", [](json& o, QString&, QString&, QString&) { o.erase("unsigned"); }, true},
        VerifyCase{"OtherSignatureAdded",
                   [](json& o, QString&, QString&, QString&) { o["signatures"]["x"]["ed25519:y"] = "z"; }, true},
        VerifyCase{"PaddedSignatureAccepted",
                   [](json& o, QString&, QString&, QString&) {
                       o["signatures"]["domain"]["ed25519:1"] = std::string(kPublishedDataSignature) + "==";
                   },
                   true},
        VerifyCase{"ContentTampered", [](json& o, QString&, QString&, QString&) { o["two"] = "Three"; }, false},
        VerifyCase{"ContentAdded", [](json& o, QString&, QString&, QString&) { o["three"] = 3; }, false},
        VerifyCase{"ContentRemoved", [](json& o, QString&, QString&, QString&) { o.erase("one"); }, false},
        VerifyCase{"IntegerBecameString", [](json& o, QString&, QString&, QString&) { o["one"] = "1"; }, false},
        VerifyCase{"WrongKey",
                   [](json&, QString&, QString&, QString& key) { key = "aj40p+aw64yPIdsxoog8jhPu9i7l7NcFRecuOQblE3Y"; },
                   false},
        VerifyCase{"KeyNotAKey", [](json&, QString&, QString&, QString& key) { key = "short"; }, false},
        VerifyCase{"WrongUser", [](json&, QString& user, QString&, QString&) { user = "other"; }, false},
        VerifyCase{"WrongKeyName", [](json&, QString&, QString& name, QString&) { name = "2"; }, false},
        VerifyCase{"SignatureAltered",
                   [](json& o, QString&, QString&, QString&) {
                       o["signatures"]["domain"]["ed25519:1"] =
                           flipFirstCharacter(kPublishedDataSignature).toStdString();
                   },
                   false},
        VerifyCase{"SignatureNotBase64",
                   [](json& o, QString&, QString&, QString&) { o["signatures"]["domain"]["ed25519:1"] = "!!"; }, false},
        VerifyCase{"SignatureNotAString",
                   [](json& o, QString&, QString&, QString&) { o["signatures"]["domain"]["ed25519:1"] = 7; }, false},
        VerifyCase{"SignaturesNotAnObject", [](json& o, QString&, QString&, QString&) { o["signatures"] = "x"; }, false},
        VerifyCase{"NoSignatures", [](json& o, QString&, QString&, QString&) { o.erase("signatures"); }, false},
        VerifyCase{"FloatInContent", [](json& o, QString&, QString&, QString&) { o["f"] = 0.5; }, false},
        VerifyCase{"NotAnObject", [](json& o, QString&, QString&, QString&) { o = json::array({1}); }, false}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Strict Ed25519

// The order of the Ed25519 group, little-endian, as S values are encoded.
const unsigned char kGroupOrder[32] = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
                                       0xa2, 0xde, 0xf9, 0xde, 0x14, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                       0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10};

TEST(VerifyEd25519, RejectsNonCanonicalS)
{
    const QByteArray key = *zv::platform::crypto::decodeUnpaddedBase64(kPublishedPublicKey);
    const QByteArray message = "{}";
    QByteArray signature = *zv::platform::crypto::decodeUnpaddedBase64(kPublishedEmptySignature);
    ASSERT_TRUE(verifyEd25519(key, message, signature));

    // S + L is the same scalar modulo L: lax verifiers accept it, a malleable signature.
    unsigned carry = 0;
    for (int i = 0; i < 32; ++i) {
        const unsigned sum = static_cast<unsigned char>(signature[32 + i]) + kGroupOrder[i] + carry;
        signature[32 + i] = static_cast<char>(sum & 0xFF);
        carry = sum >> 8;
    }
    ASSERT_EQ(carry, 0u) << "S + L still fits in 256 bits for this vector";
    EXPECT_FALSE(verifyEd25519(key, message, signature));
}

TEST(VerifyEd25519, RejectsWrongSizes)
{
    const QByteArray key = *zv::platform::crypto::decodeUnpaddedBase64(kPublishedPublicKey);
    const QByteArray signature = *zv::platform::crypto::decodeUnpaddedBase64(kPublishedEmptySignature);
    EXPECT_FALSE(verifyEd25519(key.left(31), "{}", signature));
    EXPECT_FALSE(verifyEd25519(key, "{}", signature.left(63)));
    EXPECT_FALSE(verifyEd25519(key, "{}", signature + 'x'));
}

} // namespace
} // namespace matrix::e2ee
