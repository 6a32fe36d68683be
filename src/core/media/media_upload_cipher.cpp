#include "core/media/media_upload_cipher.h"

#include "platform/crypto/aes.h"
#include "platform/crypto/random.h"

namespace zv {

namespace crypto = platform::crypto;

namespace {

const char kKeyLengthMessage[] = "Khoá AES-256 phải dài đúng 32 byte";

std::string keyErrorText(qsizetype length)
{
    return std::string(kKeyLengthMessage) + " (keyBytes: " + std::to_string(length) + ")";
}

} // namespace

MediaUploadKeyError::MediaUploadKeyError(qsizetype length)
    : std::invalid_argument(keyErrorText(length))
    , length_(length)
{
}

QString MediaUploadKeyError::message() const
{
    return QString::fromUtf8(kKeyLengthMessage);
}

MediaUploadCipher::MediaUploadCipher(QByteArray key)
    : key_(std::move(key))
{
}

MediaUploadCipher MediaUploadCipher::fromKeyBytes(const QByteArray& keyBytes)
{
    if (keyBytes.size() != kKeySize)
        throw MediaUploadKeyError(keyBytes.size());
    return MediaUploadCipher(keyBytes);
}

QByteArray MediaUploadCipher::generateKeyBytes()
{
    return crypto::randomBytes(kKeySize);
}

MediaUploadSealed MediaUploadCipher::seal(QByteArrayView plaintext, QByteArrayView associatedData) const
{
    MediaUploadSealed sealed;
    sealed.iv = crypto::randomBytes(kIvSize);
    sealed.cipherText = crypto::aes256GcmEncrypt(key_, sealed.iv, plaintext, associatedData);
    return sealed;
}

std::optional<QByteArray> MediaUploadCipher::open(const MediaUploadSealed& sealed) const
{
    return open(sealed.iv, sealed.cipherText);
}

std::optional<QByteArray> MediaUploadCipher::open(QByteArrayView iv, QByteArrayView cipherText,
    QByteArrayView associatedData) const
{
    // A nonce of another length is damage, not a reason to try the key.
    if (iv.size() != kIvSize)
        return std::nullopt;
    return crypto::aes256GcmDecrypt(key_, iv, cipherText, associatedData);
}

} // namespace zv
