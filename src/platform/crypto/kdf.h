#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace zv::platform::crypto {

// Longest HKDF-SHA-256 output: 255 blocks of 32 bytes.
inline constexpr qsizetype kHkdfSha256MaxLength = 255 * 32;

// HKDF-SHA-256, extract then expand. An empty salt stands for 32 zero bytes, as the construction defines.
// length must be 1..kHkdfSha256MaxLength, else CryptoError.
QByteArray hkdfSha256(QByteArrayView inputKeyMaterial, QByteArrayView salt, QByteArrayView info, qsizetype length);

// PBKDF2 with HMAC-SHA-256 or HMAC-SHA-512. iterations and length must be at least 1, else CryptoError.
// The password is taken as raw bytes: callers pass UTF-8 for text passphrases.
QByteArray pbkdf2HmacSha256(QByteArrayView password, QByteArrayView salt, int iterations, qsizetype length);
QByteArray pbkdf2HmacSha512(QByteArrayView password, QByteArrayView salt, int iterations, qsizetype length);

} // namespace zv::platform::crypto
