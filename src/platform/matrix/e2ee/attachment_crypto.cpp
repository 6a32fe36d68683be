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
namespace zjson = zv::platform::json;

namespace {

constexpr qsizetype kRandomIvPart = 8;

[[noreturn]] void malformedFile(const char* what)
{
    throw E2eeError(E2eeErrorCode::BadMessage, std::string("EncryptedFile: ") + what);
}

QByteArray decoded(std::optional<QByteArray> bytes, qsizetype size, const char* what)
{
    if (!bytes || bytes->size() != size)
        malformedFile(what);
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

EncryptedAttachment encryptAttachmentInPlace(QByteArray plaintext)
{
    EncryptedAttachment result;
    result.key.key = crypto::randomBytes(crypto::kAes256KeySize);
    result.key.iv = crypto::randomBytes(kRandomIvPart) + QByteArray(crypto::kCtrIvSize - kRandomIvPart, '\0');
    result.ciphertext = std::move(plaintext);
    crypto::aes256CtrInPlace(result.key.key, result.key.iv, result.ciphertext);
    result.key.sha256 = crypto::sha256(result.ciphertext);
    return result;
}

nlohmann::json encryptedFileJson(const AttachmentKey& key, const QString& url)
{
    checkSizes(key);
    return {
        {"url", zjson::toStdString(url)},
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
        malformedFile("not an object");
    if (zjson::readString(file, "v") != QLatin1String("v2"))
        malformedFile("unsupported version");
    const auto* jwk = zjson::findMember(file, "key");
    if (!jwk || !jwk->is_object())
        malformedFile("missing key");
    if (zjson::readString(*jwk, "kty") != QLatin1String("oct") || zjson::readString(*jwk, "alg") != QLatin1String("A256CTR"))
        malformedFile("not an A256CTR key");
    const auto* keyOps = zjson::findMember(*jwk, "key_ops");
    const QStringList operations = keyOps ? zjson::toQStringList(*keyOps) : QStringList();
    if (!operations.contains(QLatin1String("encrypt")) || !operations.contains(QLatin1String("decrypt"))
        || zjson::optBool(*jwk, "ext") != true)
        malformedFile("key not usable for decryption");
    const auto* hashes = zjson::findMember(file, "hashes");
    if (!hashes || !hashes->is_object())
        malformedFile("missing hashes");

    EncryptedFile result;
    result.url = zjson::readString(file, "url");
    if (result.url.isEmpty())
        malformedFile("missing url");
    result.key.key = decoded(crypto::decodeBase64Url(zjson::readString(*jwk, "k").toLatin1()), crypto::kAes256KeySize,
                             "malformed key");
    result.key.iv = decoded(crypto::decodeUnpaddedBase64(zjson::readString(file, "iv").toLatin1()), crypto::kCtrIvSize,
                            "malformed iv");
    result.key.sha256 = decoded(crypto::decodeUnpaddedBase64(zjson::readString(*hashes, "sha256").toLatin1()),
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
