#pragma once

// Internal helpers shared by the sources of this folder; not part of the public interface.

#include <QByteArray>
#include <QByteArrayView>

#include <climits>

namespace zv::platform::crypto::detail {

// Throws CryptoError naming the failed call and the library's reason; empties the thread's error queue so
// that no stale entry is picked up by the next OpenSSL user on this thread (Qt's TLS backend among them).
[[noreturn]] void throwOpenSslError(const char* operation);

// Pointer for OpenSSL input parameters. Never null, so that empty inputs are accepted by every call.
const unsigned char* bytes(QByteArrayView data);
unsigned char* bytes(QByteArray& data);

// OpenSSL takes int lengths in several calls; larger inputs are a misuse here.
int checkedIntLength(qsizetype length, const char* operation);

} // namespace zv::platform::crypto::detail
