// The key backup's sealed boxes opened with OpenSSL (BackupBoxOpener) against libolm (PkDecryption), which
// sealed them: every box libolm seals opens to the same bytes, and every damaged or foreign box fails the same
// way. The two rows where the opener is deliberately stricter say so.
#include "platform/matrix/e2ee/backup_sealed_box.h"

#include "platform/crypto/base64.h"
#include "platform/crypto/kdf.h"
#include "platform/crypto/random.h"
#include "platform/crypto/sha256.h"
#include "platform/matrix/e2ee/e2ee_error.h"
#include "platform/matrix/e2ee/key_backup.h"
#include "platform/matrix/e2ee/pk.h"

#include "error_code.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <variant>

namespace matrix::e2ee {
namespace {

using nlohmann::json;
using test::errorOf;
namespace crypto = zv::platform::crypto;

// The backup key of every row, and a second one for boxes sealed elsewhere.
const QByteArray kBackupPrivateKey(32, '\x44');

QByteArray plaintextOfSize(qsizetype size)
{
    QByteArray text(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        text[i] = char('a' + i % 26);
    return text;
}

// What opening a box gave: its plaintext or the code of the error.
using Outcome = std::variant<QByteArray, E2eeErrorCode>;

std::string describe(const Outcome& outcome)
{
    if (const auto* text = std::get_if<QByteArray>(&outcome))
        return "plaintext of " + std::to_string(text->size()) + " bytes";
    return "error " + std::to_string(int(std::get<E2eeErrorCode>(outcome)));
}

Outcome openWithLibolm(const PkMessage& message)
{
    PkDecryption key = PkDecryption::fromPrivateKey(kBackupPrivateKey);
    try {
        return key.decrypt(message);
    } catch (const E2eeError& error) {
        return error.code();
    }
}

Outcome openWithOpenSsl(const PkMessage& message)
{
    const BackupBoxOpener opener(kBackupPrivateKey);
    try {
        return opener.open(message);
    } catch (const E2eeError& error) {
        return error.code();
    }
}

QString backupPublicKey()
{
    return PkDecryption::fromPrivateKey(kBackupPrivateKey).publicKey();
}

PkMessage sealByLibolm(const QByteArray& plaintext, const QString& recipient = backupPublicKey())
{
    PkEncryption encryption(recipient);
    return encryption.encrypt(plaintext);
}

QString base64(const QByteArray& raw)
{
    return QString::fromLatin1(crypto::encodeUnpaddedBase64(raw));
}

QByteArray unbase64(const QString& text)
{
    return crypto::decodeUnpaddedBase64(text.toLatin1()).value_or(QByteArray());
}

// A box built by hand, step by step, for the rows libolm's sealing cannot make: the shared secret is given,
// the plaintext is encrypted without padding (the caller pads it as it likes).
PkMessage sealByHand(const QByteArray& ephemeralPublic, const QByteArray& sharedSecret, const QByteArray& padded)
{
    const QByteArray keys = crypto::hkdfSha256(sharedSecret, {}, {}, 80);
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> cipher(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    QByteArray ciphertext(padded.size(), '\0');
    int length = 0;
    EVP_EncryptInit_ex(cipher.get(), EVP_aes_256_cbc(), nullptr, reinterpret_cast<const unsigned char*>(keys.data()),
                       reinterpret_cast<const unsigned char*>(keys.data() + 64));
    EVP_CIPHER_CTX_set_padding(cipher.get(), 0);
    EVP_EncryptUpdate(cipher.get(), reinterpret_cast<unsigned char*>(ciphertext.data()), &length,
                      reinterpret_cast<const unsigned char*>(padded.data()), int(padded.size()));
    return {base64(ciphertext), base64(crypto::hmacSha256(keys.mid(32, 32), {}).left(8)), base64(ephemeralPublic)};
}

// The X25519 secret of a random ephemeral key with the backup's public key, and that ephemeral public key.
std::pair<QByteArray, QByteArray> freshEphemeral()
{
    using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
    const QByteArray ephemeralPrivate = crypto::randomBytes(32);
    const QByteArray recipient = unbase64(backupPublicKey());
    const Key ours(EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr,
                                                reinterpret_cast<const unsigned char*>(ephemeralPrivate.data()), 32),
                   &EVP_PKEY_free);
    const Key theirs(EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr,
                                                 reinterpret_cast<const unsigned char*>(recipient.data()), 32),
                     &EVP_PKEY_free);
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> derive(EVP_PKEY_CTX_new(ours.get(), nullptr),
                                                                       &EVP_PKEY_CTX_free);
    QByteArray secret(32, '\0');
    size_t secretLength = 32;
    EVP_PKEY_derive_init(derive.get());
    EVP_PKEY_derive_set_peer(derive.get(), theirs.get());
    EVP_PKEY_derive(derive.get(), reinterpret_cast<unsigned char*>(secret.data()), &secretLength);
    QByteArray ephemeralPublic(32, '\0');
    size_t publicLength = 32;
    EVP_PKEY_get_raw_public_key(ours.get(), reinterpret_cast<unsigned char*>(ephemeralPublic.data()), &publicLength);
    return {ephemeralPublic, secret};
}

QString replaceCharacter(QString text, qsizetype index)
{
    text[index] = text[index] == u'A' ? u'B' : u'A';
    return text;
}

struct BoxCase
{
    const char* name;
    std::function<PkMessage()> box;
    // The plaintext both must give; nullopt when both must fail with the same error.
    std::optional<QByteArray> plaintext;
};

void PrintTo(const BoxCase& c, std::ostream* os) { *os << c.name; }

class SealedBoxAgreesWithLibolm : public ::testing::TestWithParam<BoxCase> {};

TEST_P(SealedBoxAgreesWithLibolm, SamePlaintextOrSameFailure)
{
    const PkMessage message = GetParam().box();
    const Outcome libolm = openWithLibolm(message);
    const Outcome ours = openWithOpenSsl(message);
    EXPECT_EQ(ours, libolm) << "libolm: " << describe(libolm) << ", OpenSSL: " << describe(ours);
    if (GetParam().plaintext)
        EXPECT_EQ(ours, Outcome(*GetParam().plaintext)) << describe(ours);
    else
        EXPECT_TRUE(std::holds_alternative<E2eeErrorCode>(ours)) << "a damaged box opened";
}

BoxCase sized(const char* name, qsizetype size)
{
    return {name, [size] { return sealByLibolm(plaintextOfSize(size)); }, plaintextOfSize(size)};
}

PkMessage withCiphertext(QString ciphertext)
{
    PkMessage message = sealByLibolm(plaintextOfSize(200));
    message.ciphertext = std::move(ciphertext);
    return message;
}

INSTANTIATE_TEST_SUITE_P(
    Table, SealedBoxAgreesWithLibolm,
    ::testing::Values(
        sized("Empty", 0), sized("OneByte", 1), sized("OneShortOfABlock", 15), sized("OneBlock", 16),
        sized("OneOverABlock", 17), sized("RoomKeySized", 600), sized("Large", 70000),
        BoxCase{"SealedToAnotherKey",
                [] { return sealByLibolm("room key", PkDecryption::generate().publicKey()); }, std::nullopt},
        BoxCase{"MacAltered",
                [] {
                    PkMessage message = sealByLibolm("room key");
                    message.mac = replaceCharacter(message.mac, 2);
                    return message;
                },
                std::nullopt},
        BoxCase{"EphemeralKeyOfAnotherBox",
                [] {
                    PkMessage message = sealByLibolm("room key");
                    message.ephemeral = sealByLibolm("other").ephemeral;
                    return message;
                },
                std::nullopt},
        BoxCase{"EphemeralTruncated",
                [] {
                    PkMessage message = sealByLibolm("room key");
                    message.ephemeral.chop(1);
                    return message;
                },
                std::nullopt},
        BoxCase{"MacTruncated",
                [] {
                    PkMessage message = sealByLibolm("room key");
                    message.mac.chop(3);
                    return message;
                },
                std::nullopt},
        BoxCase{"MacEmpty",
                [] {
                    PkMessage message = sealByLibolm("room key");
                    message.mac.clear();
                    return message;
                },
                std::nullopt},
        BoxCase{"CiphertextCutInsideABlock",
                [] { return withCiphertext(sealByLibolm(plaintextOfSize(200)).ciphertext.chopped(4)); },
                std::nullopt},
        BoxCase{"CiphertextOneCharacterLonger",
                [] { return withCiphertext(sealByLibolm(plaintextOfSize(200)).ciphertext + u'A'); }, std::nullopt},
        BoxCase{"CiphertextOfImpossibleBase64Length",
                [] { return withCiphertext(sealByLibolm(plaintextOfSize(200)).ciphertext.chopped(1)); }, std::nullopt},
        BoxCase{"CiphertextEmpty", [] { return withCiphertext({}); }, std::nullopt},
        BoxCase{"LastBlockCut",
                [] {
                    // Whole blocks still, but the padding is gone: both read the last byte of real text as a
                    // padding longer than the data. The box keeps its own ephemeral key and MAC, so the text
                    // decrypts as written (another box's key would give a random last byte, which libolm's loose
                    // padding check sometimes takes).
                    PkMessage message = sealByLibolm(plaintextOfSize(40));
                    const QByteArray raw = unbase64(message.ciphertext);
                    message.ciphertext = base64(raw.left(raw.size() - 16));
                    return message;
                },
                std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// Where the opener is stricter than libolm, on boxes only a forger writes.
TEST(BackupBoxOpener, RefusesWhatLibolmLetsThrough)
{
    const QByteArray roomKey = R"({"algorithm":"m.megolm.v1.aes-sha2","session_key":"forged"})";

    // An ephemeral key of small order makes the shared secret zero whatever the backup key: anyone can seal
    // such a box, and libolm opens it.
    QByteArray padded = roomKey;
    const int padding = 16 - int(padded.size() % 16);
    padded.append(QByteArray(padding, char(padding)));
    const PkMessage forged = sealByHand(QByteArray(32, '\0'), QByteArray(32, '\0'), padded);
    EXPECT_EQ(openWithLibolm(forged), Outcome(roomKey));
    EXPECT_EQ(openWithOpenSsl(forged), Outcome(E2eeErrorCode::BadMac));

    // Padding that only ends in a plausible length: libolm reads the last byte alone, PKCS#7 all of them.
    const auto [ephemeral, secret] = freshEphemeral();
    QByteArray loose = roomKey;
    loose.append(QByteArray(16 - int(loose.size() % 16) - 1, 'x')).append(char(4));
    const PkMessage box = sealByHand(ephemeral, secret, loose);
    EXPECT_EQ(openWithLibolm(box), Outcome(loose.left(loose.size() - 4)));
    EXPECT_EQ(openWithOpenSsl(box), Outcome(E2eeErrorCode::BadMac));

    // The same box padded properly opens in both.
    const PkMessage proper = sealByHand(ephemeral, secret, padded);
    EXPECT_EQ(openWithOpenSsl(proper), Outcome(roomKey));
    EXPECT_EQ(openWithLibolm(proper), Outcome(roomKey));
}

TEST(BackupBoxOpener, RefusesAKeyOfAnotherSize)
{
    EXPECT_EQ(errorOf([] { BackupBoxOpener opener(QByteArray(31, 'k')); }), E2eeErrorCode::InvalidArgument);
}

// The backup's session_data, whole: what the restore reads gives the same room key, or fails the same way,
// through either opener, also where libolm itself never sees the damaged field.
struct SessionDataCase
{
    const char* name;
    std::function<void(json&)> change;
};

void PrintTo(const SessionDataCase& c, std::ostream* os) { *os << c.name; }

class SessionDataAgreesWithLibolm : public ::testing::TestWithParam<SessionDataCase> {};

BackedUpRoomKey sampleRoomKey()
{
    BackedUpRoomKey key;
    key.senderKey = "RF3s+E7RkTQTGF2d8Deol0FkQvgII2aJDf3/Jp5mxVU";
    key.senderClaimedEd25519Key = "aj40p+aw64yPIdsxoog8jhPu9i7l7NcFRecuOQblE3Y";
    key.sessionKey = "AgAAAADxKHa9uFxcXzwYoNueL5Xqi69IkD4sni8Llf";
    key.forwardingCurve25519KeyChain = {"hPQNcabIABgGnx3/ACv/jmMmiQHoeFfuLB17tzWp6Hw"};
    return key;
}

std::variant<json, E2eeErrorCode> decryptWith(const std::function<BackedUpRoomKey()>& decrypt)
{
    try {
        return decrypt().toJson();
    } catch (const E2eeError& error) {
        return error.code();
    }
}

TEST_P(SessionDataAgreesWithLibolm, SameRoomKeyOrSameFailure)
{
    json sessionData = encryptBackupSession(backupPublicKey(), sampleRoomKey());
    GetParam().change(sessionData);
    PkDecryption libolmKey = PkDecryption::fromPrivateKey(kBackupPrivateKey);
    const BackupBoxOpener opener(kBackupPrivateKey);
    const auto libolm = decryptWith([&] { return decryptBackupSession(libolmKey, sessionData); });
    const auto ours = decryptWith([&] { return decryptBackupSession(opener, sessionData); });
    EXPECT_EQ(ours, libolm);
    if (std::string(GetParam().name) == "Unchanged")
        EXPECT_EQ(ours, (std::variant<json, E2eeErrorCode>(sampleRoomKey().toJson())));
}

INSTANTIATE_TEST_SUITE_P(
    Table, SessionDataAgreesWithLibolm,
    ::testing::Values(
        SessionDataCase{"Unchanged", [](json&) {}},
        SessionDataCase{"CiphertextNotBase64", [](json& s) { s["ciphertext"] = "*****@@@@#####"; }},
        SessionDataCase{"CiphertextPadded", [](json& s) { s["ciphertext"] = s["ciphertext"].get<std::string>() + "=="; }},
        SessionDataCase{"EphemeralPadded", [](json& s) { s["ephemeral"] = s["ephemeral"].get<std::string>() + "="; }},
        SessionDataCase{"EphemeralNotBase64", [](json& s) { s["ephemeral"] = std::string(43, '*'); }},
        SessionDataCase{"MacMissing", [](json& s) { s.erase("mac"); }},
        SessionDataCase{"MacNotAString", [](json& s) { s["mac"] = 8; }},
        SessionDataCase{"SealedToAnotherKey",
                        [](json& s) { s = encryptBackupSession(PkDecryption::generate().publicKey(), sampleRoomKey()); }},
        SessionDataCase{"PlaintextNotARoomKey",
                        [](json& s) {
                            const PkMessage box = sealByLibolm(R"({"session_key":"x"})");
                            s = {{"ephemeral", box.ephemeral.toStdString()},
                                 {"ciphertext", box.ciphertext.toStdString()},
                                 {"mac", box.mac.toStdString()}};
                        }}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace matrix::e2ee
