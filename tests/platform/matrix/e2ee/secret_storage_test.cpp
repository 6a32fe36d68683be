#include "platform/matrix/e2ee/secret_storage.h"

#include "platform/crypto/base64.h"
#include "platform/crypto/random.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/e2ee/e2ee_error.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

#include <ostream>

namespace matrix::e2ee {
namespace {

using nlohmann::json;

QByteArray countingStorageKey()
{
    QByteArray key;
    for (int i = 0; i < 32; ++i)
        key.append(char(i));
    return key;
}

QByteArray b64(const char* text)
{
    return *zv::platform::crypto::decodeUnpaddedBase64(text);
}

// Known answers computed with Python's cryptography package (HKDF-SHA-256 with 32 zero bytes of salt,
// AES-256-CTR, HMAC-SHA-256) for the counting key and the IV 00112233445566778899aabbccddeeff with bit 63
// cleared.
constexpr auto kVectorIv = "ABEiM0RVZncImaq7zN3u/w";
constexpr auto kVectorCiphertext = "tqrVa5Z8vkmu8DOOSR78ovTYVjt859S8XUNDYeHhj9FrSiaUdjGF/g";
constexpr auto kVectorMac = "v5LgJND2q3+6MPpuL1TI+IuKkz6XdhtlU0yhFkc3gwA";
constexpr auto kVectorPlaintext = "c2VjcmV0IHNlZWQgZm9yIHRoZSBtYXN0ZXIga2V5";
constexpr auto kKeyCheckMac = "HDAy4XPihRmmjpLjRYbUfLfyij5eOvMHEWpzLvoXzdM";

TEST(SecretStorage, DecryptsKnownAnswer)
{
    const EncryptedSecret secret{b64(kVectorIv), b64(kVectorCiphertext), b64(kVectorMac)};
    EXPECT_EQ(decryptSecret(countingStorageKey(), kSecretCrossSigningMaster, secret), QByteArray(kVectorPlaintext));
}

TEST(SecretStorage, EncryptThenDecryptRoundTrips)
{
    const QByteArray key = zv::platform::crypto::randomBytes(32);
    const QByteArray plaintext = "bXkgYmFja3VwIGtleQ";
    const EncryptedSecret secret = encryptSecret(key, kSecretMegolmBackup, plaintext);
    EXPECT_EQ(secret.iv.size(), 16);
    EXPECT_EQ(static_cast<unsigned char>(secret.iv[8]) & 0x80, 0) << "bit 63 of the IV must be clear";
    EXPECT_NE(secret.ciphertext, plaintext);
    EXPECT_EQ(decryptSecret(key, kSecretMegolmBackup, secret), plaintext);

    const auto reread = EncryptedSecret::fromJson(json::parse(secret.toJson().dump()));
    ASSERT_TRUE(reread);
    EXPECT_EQ(decryptSecret(key, kSecretMegolmBackup, *reread), plaintext);
}

TEST(SecretStorage, FreshIvForEachEncryption)
{
    const QByteArray key = zv::platform::crypto::randomBytes(32);
    const auto first = encryptSecret(key, kSecretMegolmBackup, "same");
    const auto second = encryptSecret(key, kSecretMegolmBackup, "same");
    EXPECT_NE(first.iv, second.iv);
    EXPECT_NE(first.ciphertext, second.ciphertext);
}

struct TamperCase
{
    const char* name;
    std::function<void(QByteArray& key, std::string& secretName, EncryptedSecret& secret)> tamper;
};

void PrintTo(const TamperCase& c, std::ostream* os) { *os << c.name; }

class SecretStorageRefuses : public ::testing::TestWithParam<TamperCase> {};

TEST_P(SecretStorageRefuses, WhenMacDoesNotMatch)
{
    QByteArray key = countingStorageKey();
    std::string name(kSecretCrossSigningMaster);
    EncryptedSecret secret{b64(kVectorIv), b64(kVectorCiphertext), b64(kVectorMac)};
    GetParam().tamper(key, name, secret);
    EXPECT_EQ(decryptSecret(key, name, secret), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SecretStorageRefuses,
    ::testing::Values(
        TamperCase{"WrongKey", [](QByteArray& key, std::string&, EncryptedSecret&) { key[0] = char(key[0] ^ 1); }},
        TamperCase{"OtherSecretName",
                   [](QByteArray&, std::string& name, EncryptedSecret&) { name = kSecretCrossSigningSelfSigning; }},
        TamperCase{"FlippedCiphertextBit",
                   [](QByteArray&, std::string&, EncryptedSecret& s) { s.ciphertext[3] = char(s.ciphertext[3] ^ 4); }},
        TamperCase{"TruncatedCiphertext", [](QByteArray&, std::string&, EncryptedSecret& s) { s.ciphertext.chop(1); }},
        TamperCase{"FlippedMacBit", [](QByteArray&, std::string&, EncryptedSecret& s) { s.mac[31] = char(s.mac[31] ^ 1); }},
        TamperCase{"ShortMac", [](QByteArray&, std::string&, EncryptedSecret& s) { s.mac.chop(1); }},
        TamperCase{"ShortKey", [](QByteArray& key, std::string&, EncryptedSecret&) { key.chop(1); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SecretStorage, ReadsPaddedAndUnpaddedBase64)
{
    const json unpadded{{"iv", kVectorIv}, {"ciphertext", kVectorCiphertext}, {"mac", kVectorMac}};
    json padded = unpadded;
    padded["iv"] = std::string(kVectorIv) + "==";
    padded["ciphertext"] = std::string(kVectorCiphertext) + "==";
    padded["mac"] = std::string(kVectorMac) + "=";
    for (const auto& object : {unpadded, padded}) {
        const auto secret = EncryptedSecret::fromJson(object);
        ASSERT_TRUE(secret) << object.dump();
        EXPECT_EQ(decryptSecret(countingStorageKey(), kSecretCrossSigningMaster, *secret), QByteArray(kVectorPlaintext));
    }
}

TEST(SecretStorage, RefusesMalformedEncryptedData)
{
    const json good{{"iv", kVectorIv}, {"ciphertext", kVectorCiphertext}, {"mac", kVectorMac}};
    for (const char* member : {"iv", "ciphertext", "mac"}) {
        json missing = good;
        missing.erase(member);
        EXPECT_FALSE(EncryptedSecret::fromJson(missing)) << member;
        json wrongType = good;
        wrongType[member] = 42;
        EXPECT_FALSE(EncryptedSecret::fromJson(wrongType)) << member;
        json notBase64 = good;
        notBase64[member] = "not base64!";
        EXPECT_FALSE(EncryptedSecret::fromJson(notBase64)) << member;
    }
    json shortIv = good;
    shortIv["iv"] = "AAAA";
    EXPECT_FALSE(EncryptedSecret::fromJson(shortIv));
    EXPECT_FALSE(EncryptedSecret::fromJson(json::array()));
}

// --- Key descriptions

TEST(SecretStorageKey, KnownKeyCheckAcceptsTheKeyOnly)
{
    const json content{{"name", "m.default"},
                       {"algorithm", "m.secret_storage.v1.aes-hmac-sha2"},
                       {"iv", kVectorIv},
                       {"mac", kKeyCheckMac}};
    const auto description = SecretStorageKeyDescription::fromJson(content);
    ASSERT_TRUE(description);
    EXPECT_TRUE(description->hasKeyCheck());
    EXPECT_EQ(description->name, QStringLiteral("m.default"));
    EXPECT_TRUE(checkKey(countingStorageKey(), *description));

    QByteArray other = countingStorageKey();
    other[31] = char(other[31] ^ 0x40);
    EXPECT_FALSE(checkKey(other, *description));
    EXPECT_FALSE(checkKey(countingStorageKey().left(31), *description));
}

TEST(SecretStorageKey, NewDescriptionChecksItsKeyAndSurvivesJson)
{
    const QByteArray key = zv::platform::crypto::randomBytes(32);
    const auto description = makeKeyDescription(key, QStringLiteral("Default key"), PassphraseInfo{"salt", 10, 256});
    const json content = description.toJson();
    EXPECT_EQ(content.at("algorithm"), "m.secret_storage.v1.aes-hmac-sha2");
    EXPECT_EQ(content.at("passphrase").at("algorithm"), "m.pbkdf2");
    EXPECT_EQ(content.at("iv").get<std::string>().find('='), std::string::npos) << "unpadded base64";

    const auto reread = SecretStorageKeyDescription::fromJson(json::parse(content.dump()));
    ASSERT_TRUE(reread);
    EXPECT_TRUE(checkKey(key, *reread));
    EXPECT_FALSE(checkKey(zv::platform::crypto::randomBytes(32), *reread));
    ASSERT_TRUE(reread->passphrase);
    EXPECT_EQ(reread->passphrase->salt, QStringLiteral("salt"));
    EXPECT_EQ(reread->passphrase->iterations, 10);
}

TEST(SecretStorageKey, WithoutKeyCheckAcceptsAny32ByteKey)
{
    const auto description =
        SecretStorageKeyDescription::fromJson(json{{"algorithm", "m.secret_storage.v1.aes-hmac-sha2"}});
    ASSERT_TRUE(description);
    EXPECT_FALSE(description->hasKeyCheck());
    EXPECT_TRUE(checkKey(zv::platform::crypto::randomBytes(32), *description));
    EXPECT_FALSE(checkKey(QByteArray(16, 'k'), *description));
}

TEST(SecretStorageKey, RefusesMalformedDescriptions)
{
    const json good{{"algorithm", "m.secret_storage.v1.aes-hmac-sha2"}, {"iv", kVectorIv}, {"mac", kKeyCheckMac}};
    const auto without = [&](const char* member) {
        json copy = good;
        copy.erase(member);
        return copy;
    };
    const auto with = [&](const char* member, json value) {
        json copy = good;
        copy[member] = std::move(value);
        return copy;
    };
    EXPECT_TRUE(SecretStorageKeyDescription::fromJson(good));
    EXPECT_FALSE(SecretStorageKeyDescription::fromJson(with("algorithm", "m.secret_storage.v2")));
    EXPECT_FALSE(SecretStorageKeyDescription::fromJson(without("algorithm")));
    EXPECT_FALSE(SecretStorageKeyDescription::fromJson(without("mac"))) << "an iv without a mac";
    EXPECT_FALSE(SecretStorageKeyDescription::fromJson(with("mac", "short")));
    EXPECT_FALSE(SecretStorageKeyDescription::fromJson(with("iv", 16)));
    EXPECT_FALSE(SecretStorageKeyDescription::fromJson(with("passphrase", json{{"algorithm", "m.scrypt"}})));
    EXPECT_FALSE(SecretStorageKeyDescription::fromJson("a string"));
}

// --- Passphrase

struct PassphraseInfoCase
{
    const char* name;
    json passphrase;
    bool accepted;
    int bits;
};

void PrintTo(const PassphraseInfoCase& c, std::ostream* os) { *os << c.name; }

class PassphraseInfoReading : public ::testing::TestWithParam<PassphraseInfoCase> {};

TEST_P(PassphraseInfoReading, ChecksEveryParameter)
{
    const auto& c = GetParam();
    const auto info = PassphraseInfo::fromJson(c.passphrase);
    ASSERT_EQ(info.has_value(), c.accepted);
    if (info) {
        EXPECT_EQ(info->bits, c.bits);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, PassphraseInfoReading,
    ::testing::Values(
        PassphraseInfoCase{"Example", {{"algorithm", "m.pbkdf2"}, {"salt", "MmMsAlty"}, {"iterations", 100000}, {"bits", 256}}, true, 256},
        PassphraseInfoCase{"BitsDefaultTo256", {{"algorithm", "m.pbkdf2"}, {"salt", "s"}, {"iterations", 1}}, true, 256},
        PassphraseInfoCase{"Bits512", {{"algorithm", "m.pbkdf2"}, {"salt", "s"}, {"iterations", 1}, {"bits", 512}}, true, 512},
        PassphraseInfoCase{"OtherAlgorithm", {{"algorithm", "m.argon2"}, {"salt", "s"}, {"iterations", 1}}, false, 0},
        PassphraseInfoCase{"NoSalt", {{"algorithm", "m.pbkdf2"}, {"iterations", 1}}, false, 0},
        PassphraseInfoCase{"ZeroIterations", {{"algorithm", "m.pbkdf2"}, {"salt", "s"}, {"iterations", 0}}, false, 0},
        PassphraseInfoCase{"NegativeIterations", {{"algorithm", "m.pbkdf2"}, {"salt", "s"}, {"iterations", -5}}, false, 0},
        PassphraseInfoCase{"IterationsAsFloat", {{"algorithm", "m.pbkdf2"}, {"salt", "s"}, {"iterations", 1000.5}}, false, 0},
        PassphraseInfoCase{"IterationsBeyondInt", {{"algorithm", "m.pbkdf2"}, {"salt", "s"}, {"iterations", 1LL << 40}}, false, 0},
        // A count that would keep the unlock busy for hours.
        PassphraseInfoCase{"IterationsBeyondTheCeiling", {{"algorithm", "m.pbkdf2"}, {"salt", "s"}, {"iterations", 2147483647}}, false, 0},
        PassphraseInfoCase{"IterationsAtTheCeiling", {{"algorithm", "m.pbkdf2"}, {"salt", "s"}, {"iterations", 10000000}}, true, 256},
        PassphraseInfoCase{"IterationsAsString", {{"algorithm", "m.pbkdf2"}, {"salt", "s"}, {"iterations", "1000"}}, false, 0},
        PassphraseInfoCase{"BitsNotBytes", {{"algorithm", "m.pbkdf2"}, {"salt", "s"}, {"iterations", 1}, {"bits", 255}}, false, 0},
        PassphraseInfoCase{"BitsHuge", {{"algorithm", "m.pbkdf2"}, {"salt", "s"}, {"iterations", 1}, {"bits", 1 << 30}}, false, 0},
        PassphraseInfoCase{"BitsAsString", {{"algorithm", "m.pbkdf2"}, {"salt", "s"}, {"iterations", 1}, {"bits", "256"}}, false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Passphrase, DerivesTheKeyPythonDerives)
{
    // hashlib.pbkdf2_hmac("sha512", b"correct horse battery staple", b"MmMsAlty", 1000, 32)
    const QByteArray key = deriveKeyFromPassphrase(QStringLiteral("correct horse battery staple"),
                                                   PassphraseInfo{QStringLiteral("MmMsAlty"), 1000, 256});
    EXPECT_EQ(key.toHex(), QByteArray("2321998332a004103e526592d93c08adce8ec2b6a0f9ffe00ab4f9b757d320af"));
}

TEST(Passphrase, EncodesThePassphraseAsUtf8AndHonoursBits)
{
    // hashlib.pbkdf2_hmac("sha512", "mật khẩu".encode(), b"salt", 10, 64)
    const QByteArray key = deriveKeyFromPassphrase(QStringLiteral("mật khẩu"), PassphraseInfo{"salt", 10, 512});
    EXPECT_EQ(key.toHex(), QByteArray("74344bfe7d36af1424412c9627e0262912bed22fe8c36b5eb04420501c57011528f48004edfb84b2"
                                      "a315e5fb1a7a2b27aca768072891a9312939f265d8d82e97"));
}

TEST(Passphrase, BackgroundDerivationGivesTheSameKey)
{
    const PassphraseInfo info{QStringLiteral("MmMsAlty"), 1000, 256};
    const QByteArray key =
        zv::test::runTask(deriveKeyFromPassphraseInBackground(QStringLiteral("correct horse battery staple"), info));
    EXPECT_EQ(key, deriveKeyFromPassphrase(QStringLiteral("correct horse battery staple"), info));
}

TEST(Passphrase, BackgroundDerivationReportsUnusableParameters)
{
    EXPECT_THROW(zv::test::runTask(deriveKeyFromPassphraseInBackground(QStringLiteral("x"), PassphraseInfo{"s", 0, 256})),
                 E2eeError);
    EXPECT_THROW(deriveKeyFromPassphrase(QStringLiteral("x"), PassphraseInfo{"s", 2147483647, 256}), E2eeError);
}

TEST(Passphrase, GeneratedParametersAreFreshAndReadable)
{
    const auto first = PassphraseInfo::generate();
    const auto second = PassphraseInfo::generate();
    EXPECT_EQ(first.salt.size(), 32);
    EXPECT_NE(first.salt, second.salt);
    EXPECT_GE(first.iterations, 100000);
    const auto reread = PassphraseInfo::fromJson(first.toJson());
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->salt, first.salt);
    EXPECT_EQ(reread->iterations, first.iterations);
    EXPECT_EQ(reread->bits, 256);
}

TEST(Passphrase, DerivedKeyUnlocksADescriptionMadeFromIt)
{
    const PassphraseInfo info{QStringLiteral("NaCl"), 2000, 256};
    const QByteArray key = deriveKeyFromPassphrase(QStringLiteral("hunter2"), info);
    const auto description = makeKeyDescription(key, QString(), info);
    EXPECT_TRUE(checkKey(deriveKeyFromPassphrase(QStringLiteral("hunter2"), *description.passphrase), description));
    EXPECT_FALSE(checkKey(deriveKeyFromPassphrase(QStringLiteral("hunter3"), *description.passphrase), description));
}

} // namespace
} // namespace matrix::e2ee
