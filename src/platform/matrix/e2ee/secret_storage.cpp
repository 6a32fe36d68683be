#include "platform/matrix/e2ee/secret_storage.h"

#include "platform/async/background.h"
#include "platform/crypto/aes.h"
#include "platform/crypto/base64.h"
#include "platform/crypto/constant_time.h"
#include "platform/crypto/kdf.h"
#include "platform/crypto/random.h"
#include "platform/crypto/sha256.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/e2ee/olm_support.h"

#include <climits>

namespace matrix::e2ee {

namespace crypto = zv::platform::crypto;
namespace zjson = zv::platform::json;

namespace {

constexpr qsizetype kIvLength = 16;
constexpr qsizetype kSecretMacLength = 32;
constexpr int kNewKeyIterations = 500000;
// The most PBKDF2 rounds a passphrase key may ask for: twenty times what this client writes, about ten seconds of
// work. The count comes from account data the server hands us, and a count up to the int range would keep the
// unlock busy for hours.
constexpr qint64 kMaxIterations = 10'000'000;
constexpr qsizetype kNewSaltLength = 32;
constexpr int kMaxBits = 512;

// AES and HMAC keys of one secret, wiped when they go out of scope.
struct SecretKeys {
    QByteArray aesKey;
    QByteArray macKey;

    SecretKeys(QByteArrayView storageKey, std::string_view secretName)
    {
        QByteArray derived = crypto::hkdfSha256(storageKey, QByteArray(32, '\0'),
                                                QByteArrayView(secretName.data(), qsizetype(secretName.size())),
                                                64);
        aesKey = derived.left(32);
        macKey = derived.mid(32);
        detail::wipe(derived);
    }
    ~SecretKeys()
    {
        detail::wipe(aesKey);
        detail::wipe(macKey);
    }
    SecretKeys(const SecretKeys&) = delete;
    SecretKeys& operator=(const SecretKeys&) = delete;
};

void requireKeyLength(QByteArrayView key, const char* operation)
{
    if (key.size() != kSecretStorageKeyLength)
        detail::throwInvalid(operation, "the secret storage key is not 32 bytes long");
}

// Random IV with bit 63 cleared, so that implementations that count with a 64-bit counter in the low half
// and those that count the whole block agree for any secret shorter than 2^64 blocks.
QByteArray newIv()
{
    QByteArray iv = crypto::randomBytes(kIvLength);
    iv[8] = static_cast<char>(static_cast<unsigned char>(iv[8]) & 0x7F);
    return iv;
}

// Base64 as other clients write it: unpadded is the norm, padded is accepted.
std::optional<QByteArray> decodeAnyBase64(const nlohmann::json& object, std::string_view key)
{
    const auto text = zjson::optString(object, key);
    if (!text)
        return std::nullopt;
    const QByteArray ascii = text->toLatin1();
    if (ascii.endsWith('='))
        return crypto::decodeBase64(ascii);
    return crypto::decodeUnpaddedBase64(ascii);
}

QString unpadded(QByteArrayView bytes)
{
    return QString::fromLatin1(crypto::encodeUnpaddedBase64(bytes));
}

// The ciphertext of 32 zero bytes under the key with secret name "", which the key check MACs.
QByteArray keyCheckMac(QByteArrayView key, QByteArrayView iv)
{
    const SecretKeys keys(key, "");
    return crypto::hmacSha256(keys.macKey, crypto::aes256Ctr(keys.aesKey, iv, QByteArray(32, '\0')));
}

QString randomSalt()
{
    static constexpr char kSaltAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const QByteArray random = crypto::randomBytes(kNewSaltLength);
    QString salt;
    for (char byte : random) // 62 symbols: 256 % 62 leaves a bias of under 2 %, harmless for a public salt
        salt.append(QLatin1Char(kSaltAlphabet[static_cast<unsigned char>(byte) % 62]));
    return salt;
}

bool validBits(qint64 bits)
{
    return bits > 0 && bits <= kMaxBits && bits % 8 == 0;
}

} // namespace

// --- PassphraseInfo

PassphraseInfo PassphraseInfo::generate()
{
    return {randomSalt(), kNewKeyIterations, 256};
}

nlohmann::json PassphraseInfo::toJson() const
{
    return {{"algorithm", kPbkdf2Algorithm},
            {"salt", zjson::toStdString(salt)},
            {"iterations", iterations},
            {"bits", bits}};
}

std::optional<PassphraseInfo> PassphraseInfo::fromJson(const nlohmann::json& object)
{
    if (zjson::optString(object, "algorithm") != QString::fromLatin1(kPbkdf2Algorithm))
        return std::nullopt;
    const auto salt = zjson::optString(object, "salt");
    const auto iterations = zjson::optInt64(object, "iterations");
    if (!salt || !iterations || *iterations < 1 || *iterations > kMaxIterations)
        return std::nullopt;
    qint64 bits = 256;
    if (const auto* member = zjson::findMember(object, "bits")) {
        const auto value = zjson::optInt64(object, "bits");
        if (!value && !member->is_null())
            return std::nullopt;
        if (value)
            bits = *value;
    }
    if (!validBits(bits))
        return std::nullopt;
    return PassphraseInfo{*salt, static_cast<int>(*iterations), static_cast<int>(bits)};
}

// --- SecretStorageKeyDescription

nlohmann::json SecretStorageKeyDescription::toJson() const
{
    nlohmann::json object{{"algorithm", kSecretStorageAlgorithm}};
    if (!name.isEmpty())
        object["name"] = zjson::toStdString(name);
    if (passphrase)
        object["passphrase"] = passphrase->toJson();
    if (hasKeyCheck()) {
        object["iv"] = zjson::toStdString(unpadded(iv));
        object["mac"] = zjson::toStdString(unpadded(mac));
    }
    return object;
}

std::optional<SecretStorageKeyDescription> SecretStorageKeyDescription::fromJson(const nlohmann::json& object)
{
    if (zjson::optString(object, "algorithm") != QString::fromLatin1(kSecretStorageAlgorithm))
        return std::nullopt;
    SecretStorageKeyDescription description;
    description.name = zjson::readString(object, "name");
    if (const auto* passphrase = zjson::findMember(object, "passphrase"); passphrase && !passphrase->is_null()) {
        description.passphrase = PassphraseInfo::fromJson(*passphrase);
        if (!description.passphrase)
            return std::nullopt;
    }
    const bool hasIv = zjson::findMember(object, "iv") != nullptr;
    const bool hasMac = zjson::findMember(object, "mac") != nullptr;
    if (hasIv || hasMac) {
        const auto iv = decodeAnyBase64(object, "iv");
        const auto mac = decodeAnyBase64(object, "mac");
        if (!iv || !mac || iv->size() != kIvLength || mac->size() != kSecretMacLength)
            return std::nullopt;
        description.iv = *iv;
        description.mac = *mac;
    }
    return description;
}

std::optional<QByteArray> decodeKeySecret(const QByteArray& text, qsizetype length)
{
    QByteArray trimmed = text.trimmed();
    while (trimmed.endsWith('='))
        trimmed.chop(1);
    auto raw = crypto::decodeUnpaddedBase64(trimmed);
    detail::wipe(trimmed);
    if (!raw || raw->size() != length) {
        if (raw)
            detail::wipe(*raw);
        return std::nullopt;
    }
    return raw;
}

SecretStorageKeyDescription makeKeyDescription(QByteArrayView key, const QString& name,
                                               std::optional<PassphraseInfo> passphrase)
{
    requireKeyLength(key, "makeKeyDescription");
    SecretStorageKeyDescription description;
    description.name = name;
    description.passphrase = std::move(passphrase);
    description.iv = newIv();
    description.mac = keyCheckMac(key, description.iv);
    return description;
}

bool checkKey(QByteArrayView key, const SecretStorageKeyDescription& description)
{
    if (key.size() != kSecretStorageKeyLength)
        return false;
    if (!description.hasKeyCheck())
        return true;
    return crypto::constantTimeEquals(keyCheckMac(key, description.iv), description.mac);
}

// --- EncryptedSecret

nlohmann::json EncryptedSecret::toJson() const
{
    return {{"iv", zjson::toStdString(unpadded(iv))},
            {"ciphertext", zjson::toStdString(unpadded(ciphertext))},
            {"mac", zjson::toStdString(unpadded(mac))}};
}

std::optional<EncryptedSecret> EncryptedSecret::fromJson(const nlohmann::json& object)
{
    auto iv = decodeAnyBase64(object, "iv");
    auto ciphertext = decodeAnyBase64(object, "ciphertext");
    auto mac = decodeAnyBase64(object, "mac");
    if (!iv || !ciphertext || !mac || iv->size() != kIvLength || mac->size() != kSecretMacLength)
        return std::nullopt;
    return EncryptedSecret{std::move(*iv), std::move(*ciphertext), std::move(*mac)};
}

EncryptedSecret encryptSecret(QByteArrayView key, std::string_view secretName, QByteArrayView plaintext)
{
    requireKeyLength(key, "encryptSecret");
    const SecretKeys keys(key, secretName);
    EncryptedSecret secret;
    secret.iv = newIv();
    secret.ciphertext = crypto::aes256Ctr(keys.aesKey, secret.iv, plaintext);
    secret.mac = crypto::hmacSha256(keys.macKey, secret.ciphertext);
    return secret;
}

std::optional<QByteArray> decryptSecret(QByteArrayView key, std::string_view secretName,
                                        const EncryptedSecret& secret)
{
    if (key.size() != kSecretStorageKeyLength || secret.iv.size() != kIvLength)
        return std::nullopt;
    const SecretKeys keys(key, secretName);
    if (!crypto::constantTimeEquals(crypto::hmacSha256(keys.macKey, secret.ciphertext), secret.mac))
        return std::nullopt;
    return crypto::aes256Ctr(keys.aesKey, secret.iv, secret.ciphertext);
}

// --- Passphrase

QByteArray deriveKeyFromPassphrase(const QString& passphrase, const PassphraseInfo& info)
{
    if (info.iterations < 1 || info.iterations > kMaxIterations || !validBits(info.bits))
        detail::throwInvalid("deriveKeyFromPassphrase", "unusable m.pbkdf2 parameters");
    QByteArray password = passphrase.toUtf8();
    const QByteArray salt = info.salt.toUtf8();
    QByteArray key = crypto::pbkdf2HmacSha512(password, salt, info.iterations, info.bits / 8);
    detail::wipe(password);
    return key;
}

QCoro::Task<QByteArray> deriveKeyFromPassphraseInBackground(QString passphrase, PassphraseInfo info)
{
    // The worker gets its own deep copy: QString shares its buffer between copies otherwise.
    QString copy(passphrase.constData(), passphrase.size());
    co_return co_await zv::platform::async::runInBackground(
        [](QString text, PassphraseInfo parameters) { return deriveKeyFromPassphrase(text, parameters); },
        std::move(copy), std::move(info));
}

} // namespace matrix::e2ee
