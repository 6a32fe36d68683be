#include "platform/matrix/e2ee/key_backup.h"

#include "platform/crypto/base64.h"
#include "platform/crypto/kdf.h"
#include "platform/crypto/sha256.h"
#include "platform/matrix/e2ee/e2ee_error.h"
#include "platform/matrix/e2ee/olm_account.h"
#include "platform/matrix/e2ee/pk.h"
#include "platform/matrix/e2ee/signing.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <functional>
#include <memory>
#include <ostream>

namespace matrix::e2ee {
namespace {

using nlohmann::json;
namespace crypto = zv::platform::crypto;

BackedUpRoomKey sampleKey()
{
    BackedUpRoomKey key;
    key.forwardingCurve25519KeyChain = {"hPQNcabIABgGnx3/ACv/jmMmiQHoeFfuLB17tzWp6Hw"};
    key.senderKey = "RF3s+E7RkTQTGF2d8Deol0FkQvgII2aJDf3/Jp5mxVU";
    key.senderClaimedEd25519Key = "aj40p+aw64yPIdsxoog8jhPu9i7l7NcFRecuOQblE3Y";
    key.sessionKey = "AgAAAADxKHa9uFxcXzwYoNueL5Xqi69IkD4sni8Llf";
    key.sharedHistory = true;
    return key;
}

// Made with Python's cryptography package from the protocol's steps (X25519 with ephemeral private key
// 0x22 * 32, backup private key 0x11 * 32, HKDF-SHA-256 to 80 bytes, AES-256-CBC with PKCS#7, and the MAC of
// an EMPTY message truncated to 8 bytes).
constexpr auto kVectorPublicKey = "e06Qm75//kTEZaIgA31gjuNYl9Me+XLwf3SJLLD3PxM";
const json kVectorSessionData = json::parse(R"({
    "ephemeral": "D6poTtKIZ7l/Smot7l34zpdOdrcBjj8iocTPJnhXDyA",
    "ciphertext": "7g87OZk4Sqk0gNRYu05pRP3pSqF9G5aSQwz0qhqXHYqSEADCF0MXc2N9mgwYFiVLqvBNUdN4UkaL1IUTyPNmcouIo7nLKuZK/2l3cduXFmhnv4XXQpiG8BPaR4hZxtpKgB72saPghQ9eP2l9omkL5c0PC/UfSgA/h1sisqiYQOP2PkpwrIL6ZegJ9iiVhiAZuRAhUZYxD5N5bk2iABQGhir60NzrNLwjSPOoz2rfSBCS8ajTmFEX5zdV6lRHHt70J9RCWSPRkzQHJI2h9nhQQeerL3c0Jj9RRTFcisjXnCTqU0EGL78li8e7ElyVGaGNaKgZkJJctt39OBpMNJ/HEiyJuHWJk5O8jypyDsaNwWo",
    "mac": "eVXRAeIZTRo"})");

PkDecryption vectorBackupKey()
{
    return PkDecryption::fromPrivateKey(QByteArray(32, '\x11'));
}

TEST(KeyBackup, DecryptsSessionDataMadeByAnotherImplementation)
{
    PkDecryption backupKey = vectorBackupKey();
    ASSERT_EQ(backupKey.publicKey(), QString::fromLatin1(kVectorPublicKey));
    const BackedUpRoomKey key = decryptBackupSession(backupKey, kVectorSessionData);
    EXPECT_EQ(key.algorithm, QStringLiteral("m.megolm.v1.aes-sha2"));
    EXPECT_TRUE(key.forwardingCurve25519KeyChain.isEmpty());
    EXPECT_EQ(key.senderKey, QStringLiteral("RF3s+E7RkTQTGF2d8Deol0FkQvgII2aJDf3/Jp5mxVU"));
    EXPECT_EQ(key.senderClaimedEd25519Key, QStringLiteral("aj40p+aw64yPIdsxoog8jhPu9i7l7NcFRecuOQblE3Y"));
    EXPECT_EQ(key.sessionKey, QStringLiteral("AgAAAADxKHa9uFxcXzwYoNueL5Xqi69IkD4sni8Llf"));
    EXPECT_FALSE(key.sharedHistory);
}

TEST(KeyBackup, EncryptThenDecryptRoundTrips)
{
    PkDecryption backupKey = PkDecryption::generate();
    const json sessionData = encryptBackupSession(backupKey.publicKey(), sampleKey());
    EXPECT_TRUE(sessionData.contains("ephemeral"));
    EXPECT_TRUE(sessionData.contains("ciphertext"));
    EXPECT_TRUE(sessionData.contains("mac"));
    EXPECT_EQ(sessionData.dump().find("AgAAAADxKHa9"), std::string::npos) << "session key in the clear";

    const BackedUpRoomKey key = decryptBackupSession(backupKey, json::parse(sessionData.dump()));
    EXPECT_EQ(key.toJson(), sampleKey().toJson());
}

// Opens our session_data with OpenSSL alone (X25519, HKDF, AES-CBC, HMAC), as another client would: the MAC
// must be the truncated HMAC of an empty message, which is what every implementation checks.
TEST(KeyBackup, SessionDataFollowsTheProtocolStepsIncludingTheMacQuirk)
{
    const QByteArray privateKey(32, '\x33');
    PkDecryption backupKey = PkDecryption::fromPrivateKey(privateKey);
    const json sessionData = encryptBackupSession(backupKey.publicKey(), sampleKey());

    const QByteArray ephemeral = *crypto::decodeUnpaddedBase64(sessionData.at("ephemeral").get<std::string>().c_str());
    using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
    using Context = std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)>;
    const Key ours(EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr,
                                                reinterpret_cast<const unsigned char*>(privateKey.data()), 32),
                   &EVP_PKEY_free);
    const Key theirs(EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr,
                                                 reinterpret_cast<const unsigned char*>(ephemeral.data()), 32),
                     &EVP_PKEY_free);
    const Context derive(EVP_PKEY_CTX_new(ours.get(), nullptr), &EVP_PKEY_CTX_free);
    QByteArray shared(32, '\0');
    size_t sharedLength = 32;
    ASSERT_EQ(EVP_PKEY_derive_init(derive.get()), 1);
    ASSERT_EQ(EVP_PKEY_derive_set_peer(derive.get(), theirs.get()), 1);
    ASSERT_EQ(EVP_PKEY_derive(derive.get(), reinterpret_cast<unsigned char*>(shared.data()), &sharedLength), 1);

    const QByteArray keys = crypto::hkdfSha256(shared, QByteArray(32, '\0'), QByteArray(), 80);
    const QByteArray aesKey = keys.left(32), macKey = keys.mid(32, 32), iv = keys.mid(64, 16);
    EXPECT_EQ(crypto::encodeUnpaddedBase64(crypto::hmacSha256(macKey, QByteArray()).left(8)),
              QByteArray::fromStdString(sessionData.at("mac").get<std::string>()));

    const QByteArray ciphertext =
        *crypto::decodeUnpaddedBase64(sessionData.at("ciphertext").get<std::string>().c_str());
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> cipher(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    QByteArray plaintext(ciphertext.size() + 16, '\0');
    int length = 0, finalLength = 0;
    ASSERT_EQ(EVP_DecryptInit_ex(cipher.get(), EVP_aes_256_cbc(), nullptr,
                                 reinterpret_cast<const unsigned char*>(aesKey.data()),
                                 reinterpret_cast<const unsigned char*>(iv.data())),
              1);
    ASSERT_EQ(EVP_DecryptUpdate(cipher.get(), reinterpret_cast<unsigned char*>(plaintext.data()), &length,
                                reinterpret_cast<const unsigned char*>(ciphertext.data()), int(ciphertext.size())),
              1);
    ASSERT_EQ(EVP_DecryptFinal_ex(cipher.get(), reinterpret_cast<unsigned char*>(plaintext.data()) + length,
                                  &finalLength),
              1);
    plaintext.truncate(length + finalLength);
    EXPECT_EQ(json::parse(plaintext.toStdString()), sampleKey().toJson());
}

struct DecryptFailureCase
{
    const char* name;
    std::function<void(json& sessionData)> change;
    E2eeErrorCode code;
};

void PrintTo(const DecryptFailureCase& c, std::ostream* os) { *os << c.name; }

class KeyBackupRefuses : public ::testing::TestWithParam<DecryptFailureCase> {};

TEST_P(KeyBackupRefuses, DamagedOrForeignSessionData)
{
    PkDecryption backupKey = vectorBackupKey();
    json sessionData = kVectorSessionData;
    GetParam().change(sessionData);
    try {
        decryptBackupSession(backupKey, sessionData);
        FAIL() << "accepted";
    } catch (const E2eeError& error) {
        EXPECT_EQ(error.code(), GetParam().code) << error.what();
    }
}

std::string flipCharacter(const std::string& text, std::size_t index)
{
    std::string copy = text;
    copy[index] = copy[index] == 'A' ? 'B' : 'A';
    return copy;
}

INSTANTIATE_TEST_SUITE_P(
    Table, KeyBackupRefuses,
    ::testing::Values(
        DecryptFailureCase{"SealedToAnotherKey",
                           [](json& s) {
                               s = encryptBackupSession(PkDecryption::generate().publicKey(), sampleKey());
                           },
                           E2eeErrorCode::BadMac},
        DecryptFailureCase{"MacAltered", [](json& s) { s["mac"] = flipCharacter(s["mac"].get<std::string>(), 0); }, E2eeErrorCode::BadMac},
        DecryptFailureCase{"EphemeralKeyReplaced",
                           [](json& s) { s["ephemeral"] = PkDecryption::generate().publicKey().toStdString(); },
                           E2eeErrorCode::BadMac},
        DecryptFailureCase{"MacMissing", [](json& s) { s.erase("mac"); }, E2eeErrorCode::BadMessage},
        DecryptFailureCase{"MacTooShort", [](json& s) { s["mac"] = "eVXRAeIZ"; }, E2eeErrorCode::BadMessage},
        DecryptFailureCase{"MacPadded", [](json& s) { s["mac"] = "eVXRAeIZTRo="; }, E2eeErrorCode::BadMessage},
        DecryptFailureCase{"EphemeralTooShort", [](json& s) { s["ephemeral"] = "D6poTtKIZ7l"; }, E2eeErrorCode::BadMessage},
        DecryptFailureCase{"EphemeralNotString", [](json& s) { s["ephemeral"] = 5; }, E2eeErrorCode::BadMessage},
        DecryptFailureCase{"CiphertextNotBase64", [](json& s) { s["ciphertext"] = "***"; }, E2eeErrorCode::BadMessage},
        DecryptFailureCase{"CiphertextEmpty", [](json& s) { s["ciphertext"] = ""; }, E2eeErrorCode::BadMessage},
        DecryptFailureCase{"NotAnObject", [](json& s) { s = json::array(); }, E2eeErrorCode::BadMessage},
        DecryptFailureCase{"PlaintextNotARoomKey",
                           [](json& s) {
                               PkEncryption encryption(QString::fromLatin1(kVectorPublicKey));
                               const PkMessage sealed = encryption.encrypt(R"({"session_key":"x"})");
                               s = {{"ephemeral", sealed.ephemeral.toStdString()},
                                    {"ciphertext", sealed.ciphertext.toStdString()},
                                    {"mac", sealed.mac.toStdString()}};
                           },
                           E2eeErrorCode::BadMessage}),
    [](const auto& info) { return std::string(info.param.name); });

// The MAC proves only the key, so altered ciphertext has to be caught by what the decrypted bytes must be.
TEST(KeyBackup, RefusesAlteredCiphertext)
{
    PkDecryption backupKey = vectorBackupKey();
    const std::string ciphertext = kVectorSessionData.at("ciphertext").get<std::string>();
    for (std::size_t index : {std::size_t(0), std::size_t(100), ciphertext.size() - 10}) {
        json sessionData = kVectorSessionData;
        sessionData["ciphertext"] = flipCharacter(ciphertext, index);
        EXPECT_THROW(decryptBackupSession(backupKey, sessionData), E2eeError) << index;
    }
}

TEST(KeyBackup, EncryptRefusesAKeyThatIsNotCurve25519)
{
    EXPECT_THROW(encryptBackupSession("not a key", sampleKey()), E2eeError);
}

TEST(BackedUpRoomKey, ReadsOnlyWellFormedKeys)
{
    const json good = sampleKey().toJson();
    EXPECT_TRUE(BackedUpRoomKey::fromJson(good));
    for (const char* member :
         {"algorithm", "forwarding_curve25519_key_chain", "sender_key", "sender_claimed_keys", "session_key"}) {
        json missing = good;
        missing.erase(member);
        EXPECT_FALSE(BackedUpRoomKey::fromJson(missing)) << member;
        json wrongType = good;
        wrongType[member] = 12;
        EXPECT_FALSE(BackedUpRoomKey::fromJson(wrongType)) << member;
    }
    json badChain = good;
    badChain["forwarding_curve25519_key_chain"] = json::array({"ok", 3});
    EXPECT_FALSE(BackedUpRoomKey::fromJson(badChain));
    json badClaim = good;
    badClaim["sender_claimed_keys"]["ed25519"] = json::array();
    EXPECT_FALSE(BackedUpRoomKey::fromJson(badClaim));
}

TEST(KeyBackupData, RoundTripsAndChecksTypes)
{
    const KeyBackupData data{3, 1, true, kVectorSessionData};
    const auto reread = KeyBackupData::fromJson(json::parse(data.toJson().dump()));
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->firstMessageIndex, 3);
    EXPECT_EQ(reread->forwardedCount, 1);
    EXPECT_TRUE(reread->isVerified);
    EXPECT_EQ(reread->sessionData, kVectorSessionData);

    json wrong = data.toJson();
    wrong["is_verified"] = "yes";
    EXPECT_FALSE(KeyBackupData::fromJson(wrong));
    wrong = data.toJson();
    wrong["session_data"] = "x";
    EXPECT_FALSE(KeyBackupData::fromJson(wrong));
    wrong = data.toJson();
    wrong["first_message_index"] = 1.5;
    EXPECT_FALSE(KeyBackupData::fromJson(wrong));
}

// --- Trust

const QString kBackupAlice = QStringLiteral("@alice:example.org");

struct TrustSetup
{
    PkDecryption backupKey = PkDecryption::generate();
    PkSigning master = PkSigning::generate();
    OlmAccount verifiedDevice = OlmAccount::create();
    OlmAccount unverifiedDevice = OlmAccount::create();

    BackupTrustInputs inputs(const BackupAuthData& authData)
    {
        BackupTrustInputs in;
        in.userId = kBackupAlice;
        in.algorithm = QString::fromLatin1(kMegolmBackupAlgorithm);
        in.authData = authData.object;
        in.verifiedOwnDevices = {{"VERIFIED", verifiedDevice.identityKeys().ed25519}};
        return in;
    }
    BackupAuthData unsignedAuthData() const { return BackupAuthData::create(backupKey.publicKey()); }
    BackupAuthData signedByMaster()
    {
        PkSigningSigner signer(master);
        return unsignedAuthData().signedBy(kBackupAlice, master.publicKey(), signer);
    }
    BackupAuthData signedByDevice(OlmAccount& device, const QString& deviceId, const QString& userId = kBackupAlice)
    {
        OlmAccountSigner signer(device);
        return unsignedAuthData().signedBy(userId, deviceId, signer);
    }
};

struct TrustCase
{
    const char* name;
    std::function<BackupTrustInputs(TrustSetup&)> make;
    BackupTrust expected;
};

void PrintTo(const TrustCase& c, std::ostream* os) { *os << c.name; }

class BackupTrustRule : public ::testing::TestWithParam<TrustCase> {};

TEST_P(BackupTrustRule, TrustsOnlyOurKeyOrOurSignatures)
{
    TrustSetup setup;
    EXPECT_EQ(backupTrust(GetParam().make(setup)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BackupTrustRule,
    ::testing::Values(
        TrustCase{"UnsignedAndNoKey", [](TrustSetup& s) { return s.inputs(s.unsignedAuthData()); },
                  BackupTrust::Untrusted},
        TrustCase{"PrivateKeyHeld",
                  [](TrustSetup& s) {
                      auto in = s.inputs(s.unsignedAuthData());
                      in.heldPrivateKeyPublicKey = s.backupKey.publicKey();
                      return in;
                  },
                  BackupTrust::PrivateKeyHeld},
        TrustCase{"HeldKeyIsForAnotherBackup",
                  [](TrustSetup& s) {
                      auto in = s.inputs(s.unsignedAuthData());
                      in.heldPrivateKeyPublicKey = PkDecryption::generate().publicKey();
                      return in;
                  },
                  BackupTrust::Untrusted},
        TrustCase{"SignedByTrustedMasterKey",
                  [](TrustSetup& s) {
                      auto in = s.inputs(s.signedByMaster());
                      in.trustedMasterKey = s.master.publicKey();
                      return in;
                  },
                  BackupTrust::SignedByMasterKey},
        TrustCase{"SignedByMasterKeyWeDoNotTrust", [](TrustSetup& s) { return s.inputs(s.signedByMaster()); },
                  BackupTrust::Untrusted},
        TrustCase{"SignedByAnotherMasterKey",
                  [](TrustSetup& s) {
                      auto in = s.inputs(s.signedByMaster());
                      in.trustedMasterKey = PkSigning::generate().publicKey();
                      return in;
                  },
                  BackupTrust::Untrusted},
        TrustCase{"SignedByVerifiedDevice",
                  [](TrustSetup& s) { return s.inputs(s.signedByDevice(s.verifiedDevice, "VERIFIED")); },
                  BackupTrust::SignedByVerifiedDevice},
        TrustCase{"SignedByUnverifiedDevice",
                  [](TrustSetup& s) { return s.inputs(s.signedByDevice(s.unverifiedDevice, "OTHER")); },
                  BackupTrust::Untrusted},
        TrustCase{"UnverifiedDeviceClaimsVerifiedId",
                  [](TrustSetup& s) { return s.inputs(s.signedByDevice(s.unverifiedDevice, "VERIFIED")); },
                  BackupTrust::Untrusted},
        TrustCase{"DeviceSignatureUnderAnotherUser",
                  [](TrustSetup& s) {
                      return s.inputs(s.signedByDevice(s.verifiedDevice, "VERIFIED", "@mallory:example.org"));
                  },
                  BackupTrust::Untrusted},
        TrustCase{"PublicKeySwappedAfterSigning",
                  [](TrustSetup& s) {
                      auto in = s.inputs(s.signedByDevice(s.verifiedDevice, "VERIFIED"));
                      in.authData["public_key"] = PkDecryption::generate().publicKey().toStdString();
                      return in;
                  },
                  BackupTrust::Untrusted},
        TrustCase{"OtherAlgorithm",
                  [](TrustSetup& s) {
                      auto in = s.inputs(s.unsignedAuthData());
                      in.heldPrivateKeyPublicKey = s.backupKey.publicKey();
                      in.algorithm = "org.example.other";
                      return in;
                  },
                  BackupTrust::Untrusted},
        TrustCase{"AuthDataWithoutPublicKey",
                  [](TrustSetup& s) {
                      auto in = s.inputs(s.signedByMaster());
                      in.authData.erase("public_key");
                      in.trustedMasterKey = s.master.publicKey();
                      return in;
                  },
                  BackupTrust::Untrusted},
        TrustCase{"DeviceNamedAfterTheMasterKey",
                  [](TrustSetup& s) {
                      // A "device" whose id is the master key, signing where the master key's signature goes.
                      auto in = s.inputs(s.signedByDevice(s.verifiedDevice, s.master.publicKey()));
                      in.trustedMasterKey = s.master.publicKey();
                      in.verifiedOwnDevices.push_back({s.master.publicKey(), s.verifiedDevice.identityKeys().ed25519});
                      return in;
                  },
                  BackupTrust::Untrusted}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BackupAuthData, CarriesThePublicKeyAndSignatures)
{
    TrustSetup setup;
    const auto authData = setup.signedByMaster();
    EXPECT_EQ(authData.object.at("public_key"), setup.backupKey.publicKey().toStdString());
    EXPECT_TRUE(verifyJsonSignature(authData.object, kBackupAlice, setup.master.publicKey(), setup.master.publicKey()));
    const auto reread = BackupAuthData::fromJson(json::parse(authData.object.dump()));
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->publicKey, setup.backupKey.publicKey());
    EXPECT_FALSE(BackupAuthData::fromJson(json{{"public_key", 3}}));
    EXPECT_FALSE(BackupAuthData::fromJson(json{{"public_key", ""}}));
}

} // namespace
} // namespace matrix::e2ee
