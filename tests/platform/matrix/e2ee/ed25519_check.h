#pragma once

// An independent check of libolm's Ed25519 signatures with OpenSSL, for the tests of this folder.

#include "platform/crypto/base64.h"

#include <QString>

#include <openssl/evp.h>

#include <memory>

namespace matrix::e2ee::test {

// True when signature (unpadded base64) is a valid Ed25519 signature of message under publicKey (unpadded base64).
inline bool ed25519Verifies(const QString& publicKey, QByteArrayView message, const QString& signature)
{
    const auto key = zv::platform::crypto::decodeUnpaddedBase64(publicKey.toLatin1());
    const auto sig = zv::platform::crypto::decodeUnpaddedBase64(signature.toLatin1());
    if (!key || !sig || key->size() != 32 || sig->size() != 64)
        return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(key->data()),
                                    static_cast<size_t>(key->size())),
        &EVP_PKEY_free);
    if (!pkey)
        return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, pkey.get()) != 1)
        return false;
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(sig->data()),
                            static_cast<size_t>(sig->size()), reinterpret_cast<const unsigned char*>(message.data()),
                            static_cast<size_t>(message.size()))
        == 1;
}

} // namespace matrix::e2ee::test
