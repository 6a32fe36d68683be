#include "platform/matrix/e2ee/attachment_crypto.h"
#include "platform/matrix/e2ee/e2ee_error.h"

#include "error_code.h"

#include "platform/crypto/sha256.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace matrix::e2ee;
using matrix::e2ee::test::errorOf;

namespace {

const QString kUrl = QStringLiteral("mxc://example.org/FHyPlCeYUSFFxlgbQYZmoEoe");

QByteArray sampleFile()
{
    QByteArray data;
    for (int i = 0; i < 5000; ++i)
        data.append(static_cast<char>(i * 7));
    return data;
}

} // namespace

TEST(Attachment, RoundTripsThroughTheEncryptedFileObject)
{
    // Bytes lent, bytes handed over alone (encrypted where they lie) and bytes handed over while the caller still
    // holds them (which must stay as they were).
    const std::vector<std::function<EncryptedAttachment(const QByteArray&)>> encryptions{
        [](const QByteArray& plain) { return encryptAttachment(plain); },
        [](const QByteArray& plain) { return encryptAttachmentInPlace(QByteArray(plain.constData(), plain.size())); },
        [](const QByteArray& plain) { return encryptAttachmentInPlace(plain); }};
    for (const auto& encrypt : encryptions) {
        for (const QByteArray& plaintext : {sampleFile(), QByteArray()}) {
            const auto encrypted = encrypt(plaintext);
            EXPECT_TRUE(plaintext.isEmpty() || plaintext == sampleFile()) << "the caller's bytes changed";
            EXPECT_EQ(encrypted.ciphertext.size(), plaintext.size());
            if (!plaintext.isEmpty()) {
                EXPECT_NE(encrypted.ciphertext, plaintext);
            }
            EXPECT_EQ(encrypted.key.sha256, zv::platform::crypto::sha256(encrypted.ciphertext));

            const auto file = parseEncryptedFile(encryptedFileJson(encrypted.key, kUrl));
            EXPECT_EQ(file.url, kUrl);
            EXPECT_EQ(file.key.key, encrypted.key.key);
            EXPECT_EQ(decryptAttachment(encrypted.ciphertext, file.key), plaintext);
        }
    }
}

TEST(Attachment, UsesFreshKeysAndACounterStartingAtZero)
{
    const auto first = encryptAttachment("same bytes");
    const auto second = encryptAttachment("same bytes");
    EXPECT_NE(first.key.key, second.key.key);
    EXPECT_NE(first.key.iv, second.key.iv);
    EXPECT_NE(first.ciphertext, second.ciphertext);
    ASSERT_EQ(first.key.iv.size(), 16);
    EXPECT_EQ(first.key.iv.right(8), QByteArray(8, '\0'));
}

TEST(Attachment, WritesTheProtocolFields)
{
    const auto encrypted = encryptAttachment(sampleFile());
    const auto file = encryptedFileJson(encrypted.key, kUrl);
    EXPECT_EQ(file["v"], "v2");
    EXPECT_EQ(file["url"], kUrl.toStdString());
    EXPECT_EQ(file["key"]["kty"], "oct");
    EXPECT_EQ(file["key"]["alg"], "A256CTR");
    EXPECT_EQ(file["key"]["ext"], true);
    EXPECT_EQ(file["key"]["key_ops"], nlohmann::json({"encrypt", "decrypt"}));
    const std::string k = file["key"]["k"];
    EXPECT_EQ(k.size(), 43u);  // 32 bytes, unpadded
    EXPECT_EQ(k.find_first_of("+/="), std::string::npos);
    const std::string iv = file["iv"];
    EXPECT_EQ(iv.size(), 22u);
    EXPECT_EQ(iv.substr(11), "AAAAAAAAAAA");  // the zero counter half
    EXPECT_EQ(std::string(file["hashes"]["sha256"]).size(), 43u);
}

// The example object of the protocol reference parses, with its URL-safe key and standard-alphabet IV.
TEST(Attachment, ReadsTheReferenceExample)
{
    const auto file = parseEncryptedFile(nlohmann::json::parse(R"({
        "url": "mxc://example.org/FHyPlCeYUSFFxlgbQYZmoEoe", "v": "v2",
        "key": {"alg": "A256CTR", "ext": true, "k": "aWF6-32KGYaC3A_FEUCk1Bt0JA37zP0wrStgmdCaW-0",
                "key_ops": ["encrypt","decrypt"], "kty": "oct"},
        "iv": "w+sE15fzSc0AAAAAAAAAAA",
        "hashes": {"sha256": "fdSLu/YkRx3Wyh3KQabP3rd6+SFiKg5lsJZQHtkSAYA"}})"));
    EXPECT_EQ(file.url, kUrl);
    EXPECT_EQ(file.key.key.size(), 32);
    EXPECT_EQ(file.key.iv.toHex(), QByteArray("c3eb04d797f349cd0000000000000000"));
    EXPECT_EQ(file.key.sha256.size(), 32);
}

struct TamperCase {
    const char* name;
    std::function<void(nlohmann::json& file, QByteArray& ciphertext)> tamper;
    E2eeErrorCode expected;
};

class AttachmentTamper : public ::testing::TestWithParam<TamperCase>
{
};

TEST_P(AttachmentTamper, IsRefusedAndNoBytesAreReturned)
{
    const QByteArray plaintext = sampleFile();
    const auto encrypted = encryptAttachment(plaintext);
    nlohmann::json file = encryptedFileJson(encrypted.key, kUrl);
    QByteArray ciphertext = encrypted.ciphertext;
    GetParam().tamper(file, ciphertext);

    QByteArray result;
    const auto code = errorOf([&] { result = decryptAttachment(ciphertext, parseEncryptedFile(file).key); });
    EXPECT_EQ(code, GetParam().expected);
    EXPECT_TRUE(result.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, AttachmentTamper,
    ::testing::Values(
        TamperCase{"HashOfAnotherFile",
                   [](auto& file, auto&) { file["hashes"]["sha256"] = "fdSLu/YkRx3Wyh3KQabP3rd6+SFiKg5lsJZQHtkSAYA"; },
                   E2eeErrorCode::BadMac},
        TamperCase{"CiphertextByteFlipped", [](auto&, auto& ciphertext) { ciphertext[100] = ~ciphertext[100]; },
                   E2eeErrorCode::BadMac},
        TamperCase{"CiphertextTruncated", [](auto&, auto& ciphertext) { ciphertext.chop(1); }, E2eeErrorCode::BadMac},
        TamperCase{"HashMissing", [](auto& file, auto&) { file["hashes"].erase("sha256"); },
                   E2eeErrorCode::BadMessage},
        TamperCase{"HashTooShort", [](auto& file, auto&) { file["hashes"]["sha256"] = "AAAA"; },
                   E2eeErrorCode::BadMessage},
        TamperCase{"KeyTooShort", [](auto& file, auto&) { file["key"]["k"] = "aWF6-32KGYaC3A_FEUCk1Bt0JA37zP0w"; },
                   E2eeErrorCode::BadMessage},
        TamperCase{"KeyNotUrlSafe",
                   [](auto& file, auto&) { file["key"]["k"] = "aWF6+32KGYaC3A/FEUCk1Bt0JA37zP0wrStgmdCaW+0"; },
                   E2eeErrorCode::BadMessage},
        TamperCase{"KeyOtherAlgorithm", [](auto& file, auto&) { file["key"]["alg"] = "A128CTR"; },
                   E2eeErrorCode::BadMessage},
        TamperCase{"KeyOtherType", [](auto& file, auto&) { file["key"]["kty"] = "RSA"; }, E2eeErrorCode::BadMessage},
        TamperCase{"KeyNotForDecryption", [](auto& file, auto&) { file["key"]["key_ops"] = {"encrypt"}; },
                   E2eeErrorCode::BadMessage},
        TamperCase{"KeyMissing", [](auto& file, auto&) { file.erase("key"); }, E2eeErrorCode::BadMessage},
        TamperCase{"IvTwelveBytes", [](auto& file, auto&) { file["iv"] = "w+sE15fzSc0AAAAA"; },
                   E2eeErrorCode::BadMessage},
        TamperCase{"IvMissing", [](auto& file, auto&) { file.erase("iv"); }, E2eeErrorCode::BadMessage},
        TamperCase{"IvNotBase64", [](auto& file, auto&) { file["iv"] = "w+sE15fzSc0AAAAAAAAA!!"; },
                   E2eeErrorCode::BadMessage},
        TamperCase{"VersionOne", [](auto& file, auto&) { file["v"] = "v1"; }, E2eeErrorCode::BadMessage},
        TamperCase{"VersionMissing", [](auto& file, auto&) { file.erase("v"); }, E2eeErrorCode::BadMessage},
        TamperCase{"UrlMissing", [](auto& file, auto&) { file.erase("url"); }, E2eeErrorCode::BadMessage},
        TamperCase{"NotAnObject", [](auto& file, auto&) { file = "mxc://x/y"; }, E2eeErrorCode::BadMessage}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Attachment, DecryptRefusesKeysOfTheWrongSize)
{
    const auto encrypted = encryptAttachment("data");
    AttachmentKey key = encrypted.key;
    key.key.chop(1);
    EXPECT_EQ(errorOf([&] { decryptAttachment(encrypted.ciphertext, key); }), E2eeErrorCode::InvalidArgument);
    key = encrypted.key;
    key.iv.chop(4);
    EXPECT_EQ(errorOf([&] { decryptAttachment(encrypted.ciphertext, key); }), E2eeErrorCode::InvalidArgument);
}
