#include "platform/crypto/random.h"

#include "platform/crypto/crypto_error.h"
#include "platform/crypto/openssl_support.h"

#include <openssl/rand.h>

#include <string>

namespace zv::platform::crypto {

QByteArray randomBytes(qsizetype count)
{
    const int length = detail::checkedIntLength(count, "randomBytes");
    QByteArray output(count, Qt::Uninitialized);
    if (length > 0 && RAND_bytes(detail::bytes(output), length) != 1)
        detail::throwOpenSslError("RAND_bytes");
    return output;
}

} // namespace zv::platform::crypto
