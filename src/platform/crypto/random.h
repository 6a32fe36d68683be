#pragma once

#include <QByteArray>

namespace zv::platform::crypto {

// count bytes from the operating system seeded CSPRNG. A negative count, or a generator that cannot deliver,
// throws CryptoError: the caller never receives weak or partial output.
QByteArray randomBytes(qsizetype count);

} // namespace zv::platform::crypto
