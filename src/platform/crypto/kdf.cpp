#include "platform/crypto/kdf.h"

#include "platform/crypto/crypto_error.h"
#include "platform/crypto/openssl_support.h"
#include "platform/crypto/sha256.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <string>

namespace zv::platform::crypto {

namespace {

void requireLength(qsizetype length, qsizetype maximum, const char* operation)
{
    if (length < 1 || length > maximum)
        throw CryptoError(std::string(operation) + ": output length " + std::to_string(length)
                          + " is outside 1.." + std::to_string(maximum));
}

QByteArray pbkdf2(const EVP_MD* digest, QByteArrayView password, QByteArrayView salt, int iterations,
                  qsizetype length, const char* operation)
{
    if (iterations < 1)
        throw CryptoError(std::string(operation) + ": iteration count must be at least 1");
    requireLength(length, INT_MAX, operation);
    QByteArray key(length, Qt::Uninitialized);
    if (PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(detail::bytes(password)),
                          detail::checkedIntLength(password.size(), operation), detail::bytes(salt),
                          detail::checkedIntLength(salt.size(), operation), iterations, digest,
                          static_cast<int>(length), detail::bytes(key))
        != 1)
        detail::throwOpenSslError(operation);
    return key;
}

} // namespace

// RFC 5869 over hmacSha256: the library's HKDF looks up the KDF and its digest by name on every call, which
// costs more than the four short HMACs a Megolm message key takes.
QByteArray hkdfSha256(QByteArrayView inputKeyMaterial, QByteArrayView salt, QByteArrayView info, qsizetype length)
{
    requireLength(length, kHkdfSha256MaxLength, "HKDF-SHA-256");
    const auto wipe = [](QByteArray& bytes) { OPENSSL_cleanse(bytes.data(), static_cast<size_t>(bytes.size())); };
    // Extract; an absent salt is a block of zeros, which HMAC pads to the same key as no key at all.
    QByteArray key = hmacSha256(salt, inputKeyMaterial);
    // Expand: T(n) = HMAC(key, T(n-1) | info | n), the output the first `length` bytes of T(1) | T(2) | ...
    QByteArray output;
    output.reserve(length); // no reallocation leaves a copy of the output behind
    QByteArray block;
    QByteArray input;
    input.reserve(kSha256Size + info.size() + 1);
    for (int counter = 1; output.size() < length; ++counter) {
        input.clear();
        input.append(block).append(info).append(static_cast<char>(counter));
        wipe(block);
        block = hmacSha256(key, input);
        output.append(block.constData(), std::min(block.size(), length - output.size()));
    }
    wipe(input);
    wipe(block);
    wipe(key);
    return output;
}

QByteArray pbkdf2HmacSha256(QByteArrayView password, QByteArrayView salt, int iterations, qsizetype length)
{
    return pbkdf2(EVP_sha256(), password, salt, iterations, length, "PBKDF2-HMAC-SHA-256");
}

QByteArray pbkdf2HmacSha512(QByteArrayView password, QByteArrayView salt, int iterations, qsizetype length)
{
    return pbkdf2(EVP_sha512(), password, salt, iterations, length, "PBKDF2-HMAC-SHA-512");
}

} // namespace zv::platform::crypto
