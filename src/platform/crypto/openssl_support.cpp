#include "platform/crypto/openssl_support.h"

#include "platform/crypto/crypto_error.h"

#include <openssl/err.h>

#include <string>

namespace zv::platform::crypto::detail {

void throwOpenSslError(const char* operation)
{
    std::string message = std::string(operation) + " failed";
    if (const unsigned long code = ERR_get_error(); code != 0) {
        char reason[256] = {};
        ERR_error_string_n(code, reason, sizeof reason);
        message += ": ";
        message += reason;
    }
    ERR_clear_error();
    throw CryptoError(message);
}

const unsigned char* bytes(QByteArrayView data)
{
    static const unsigned char empty = 0;
    return data.isEmpty() ? &empty : reinterpret_cast<const unsigned char*>(data.data());
}

unsigned char* bytes(QByteArray& data)
{
    return reinterpret_cast<unsigned char*>(data.data());
}

int checkedIntLength(qsizetype length, const char* operation)
{
    if (length < 0 || length > INT_MAX)
        throw CryptoError(std::string(operation) + ": input of " + std::to_string(length) + " bytes is out of range");
    return static_cast<int>(length);
}

} // namespace zv::platform::crypto::detail
