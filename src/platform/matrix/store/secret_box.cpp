#include "platform/matrix/store/secret_box.h"

#include "platform/crypto/aes.h"
#include "platform/crypto/random.h"

#include <stdexcept>

namespace matrix {

namespace crypto = zv::platform::crypto;

SecretBox::SecretBox(QByteArrayView key)
    : key_(key.toByteArray())
{
    if (key_.size() != crypto::kAes256KeySize)
        throw std::invalid_argument("the store's secret key must be 32 bytes");
}

SecretBox::~SecretBox()
{
    // Do not leave the key in freed memory.
    key_.fill('\0');
}

QByteArray SecretBox::seal(QByteArrayView plaintext, QByteArrayView purpose) const
{
    const QByteArray iv = crypto::randomBytes(crypto::kGcmIvSize);
    return iv + crypto::aes256GcmEncrypt(key_, iv, plaintext, purpose);
}

std::optional<QByteArray> SecretBox::open(QByteArrayView sealed, QByteArrayView purpose) const
{
    if (sealed.size() < crypto::kGcmIvSize + crypto::kGcmTagSize)
        return std::nullopt;
    return crypto::aes256GcmDecrypt(key_, sealed.first(crypto::kGcmIvSize), sealed.sliced(crypto::kGcmIvSize), purpose);
}

} // namespace matrix
