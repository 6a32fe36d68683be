#include "platform/matrix/e2ee/attachment_crypto.h"

#include "platform/crypto/aes.h"
#include "platform/crypto/base64.h"
#include "platform/crypto/constant_time.h"
#include "platform/crypto/random.h"
#include "platform/crypto/sha256.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/e2ee/e2ee_error.h"

namespace matrix::e2ee {

namespace crypto = zv::platform::crypto;
namespace json = zv::platform::json;

namespace {

constexpr qsizetype kRandomIvPart = 8;

[[noreturn]] void malformed(const char* what)
{
    throw E2eeError(E2eeErrorCode::BadMessage, std::string("EncryptedFile: ") + what);
}

QByteArray decoded(std::optional<QByteArray> bytes, qsizetype size, const char* what)
{
    if (!bytes || bytes->size() != size)
        malformed(what);
    return std::move(*bytes);
}

void checkSizes(const AttachmentKey& key)
{
    if (key.key.size() != crypto::kAes256KeySize || key.iv.size() != crypto::kCtrIvSize
        || key.sha256.size() != crypto::kSha256Size)
        throw E2eeError(E2eeErrorCode::InvalidArgument, "attachment: key, IV or hash of the wrong size");
}

} // namespace

EncryptedAttachment encryptAttachment(QByteArrayView plaintext)
{
    EncryptedAttachment result;
    result.key.key = crypto::randomBytes(crypto::kAes256KeySize);
    result.key.iv = crypto::randomBytes(kRandomIvPart) + QByteArray(crypto::kCtrIvSize - kRandomIvPart, '\0');
    result.ciphertext = crypto::aes256Ctr(result.key.key, result.key.iv, plaintext);
    result.key.sha256 = crypto::sha256(result.ciphertext);
    return result;
}

nlohmann::json encryptedFileJson(const AttachmentKey& key, const QString& url)
{
    checkSizes(key);
    return {
        {"url", json::toStdString(url)},
        {"key",
         {
             {"kty", "oct"},
             {"alg", "A256CTR"},
             {"ext", true},
             {"k", crypto::encodeBase64Url(key.key).toStdString()},
             {"key_ops", {"encrypt", "decrypt"}},
         }},
        {"iv", crypto::encodeUnpaddedBase64(key.iv).toStdString()},
        {"hashes", {{"sha256", crypto::encodeUnpaddedBase64(key.sha256).toStdString()}}},
        {"v", "v2"},
    };
}

EncryptedFile parseEncryptedFile(const nlohmann::json& file)
{
    if (!file.is_object())
        malformed("not an object");
    if (json::readString(file, "v") != QLatin1String("v2"))
        malformed("unsupported version");
    const auto* jwk = json::findMember(file, "key");
    if (!jwk || !jwk->is_object())
        malformed("missing key");
    if (json::readString(*jwk, "kty") != QLatin1String("oct") || json::readString(*jwk, "alg") != QLatin1String("A256CTR"))
        malformed("not an A256CTR key");
    const auto* keyOps = json::findMember(*jwk, "key_ops");
    const QStringList operations = keyOps ? json::toQStringList(*keyOps) : QStringList();
    if (!operations.contains(QLatin1String("encrypt")) || !operations.contains(QLatin1String("decrypt"))
        || json::optBool(*jwk, "ext") != true)
        malformed("key not usable for decryption");
    const auto* hashes = json::findMember(file, "hashes");
    if (!hashes || !hashes->is_object())
        malformed("missing hashes");

    EncryptedFile result;
    result.url = json::readString(file, "url");
    if (result.url.isEmpty())
        malformed("missing url");
    result.key.key = decoded(crypto::decodeBase64Url(json::readString(*jwk, "k").toLatin1()), crypto::kAes256KeySize,
                             "malformed key");
    result.key.iv = decoded(crypto::decodeUnpaddedBase64(json::readString(file, "iv").toLatin1()), crypto::kCtrIvSize,
                            "malformed iv");
    result.key.sha256 = decoded(crypto::decodeUnpaddedBase64(json::readString(*hashes, "sha256").toLatin1()),
                                crypto::kSha256Size, "malformed sha256 hash");
    return result;
}

QByteArray decryptAttachment(QByteArrayView ciphertext, const AttachmentKey& key)
{
    checkSizes(key);
    if (!crypto::constantTimeEquals(crypto::sha256(ciphertext), key.sha256))
        throw E2eeError(E2eeErrorCode::BadMac, "attachment: the file does not match its hash");
    return crypto::aes256Ctr(key.key, key.iv, ciphertext);
}

} // namespace matrix::e2ee
