#include "platform/crypto/kdf.h"

#include "platform/crypto/crypto_error.h"
#include "platform/crypto/openssl_support.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>

#include <memory>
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

QByteArray hkdfSha256(QByteArrayView inputKeyMaterial, QByteArrayView salt, QByteArrayView info, qsizetype length)
{
    requireLength(length, kHkdfSha256MaxLength, "HKDF-SHA-256");

    using Kdf = std::unique_ptr<EVP_KDF, decltype(&EVP_KDF_free)>;
    using KdfContext = std::unique_ptr<EVP_KDF_CTX, decltype(&EVP_KDF_CTX_free)>;
    const Kdf kdf(EVP_KDF_fetch(nullptr, OSSL_KDF_NAME_HKDF, nullptr), &EVP_KDF_free);
    if (!kdf)
        detail::throwOpenSslError("EVP_KDF_fetch");
    const KdfContext context(EVP_KDF_CTX_new(kdf.get()), &EVP_KDF_CTX_free);
    if (!context)
        detail::throwOpenSslError("EVP_KDF_CTX_new");

    // OSSL_PARAM holds non-const pointers but the KDF only reads these buffers.
    auto octets = [](const char* name, QByteArrayView value) {
        return OSSL_PARAM_construct_octet_string(name, const_cast<unsigned char*>(detail::bytes(value)),
                                                 static_cast<size_t>(value.size()));
    };
    char digestName[] = "SHA256";
    OSSL_PARAM params[5];
    int count = 0;
    params[count++] = OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digestName, 0);
    params[count++] = octets(OSSL_KDF_PARAM_KEY, inputKeyMaterial);
    if (!salt.isEmpty()) // absent salt: the KDF uses a block of zeros
        params[count++] = octets(OSSL_KDF_PARAM_SALT, salt);
    if (!info.isEmpty())
        params[count++] = octets(OSSL_KDF_PARAM_INFO, info);
    params[count] = OSSL_PARAM_construct_end();

    QByteArray output(length, Qt::Uninitialized);
    if (EVP_KDF_derive(context.get(), detail::bytes(output), static_cast<size_t>(length), params) != 1)
        detail::throwOpenSslError("EVP_KDF_derive");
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
