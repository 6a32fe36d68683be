#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <optional>

namespace matrix::e2ee {

// The binary payload of a verification QR code (version 2):
// "MATRIX" | 0x02 | mode | id length (2 bytes, big-endian) | id (UTF-8) | first key (32) | second key (32) |
// shared secret (the rest).
enum class QrVerificationMode : std::uint8_t {
    // first: our master key; second: the other user's master key as we see it
    VerifyingAnotherUser = 0x00,
    // self-verification from a device that trusts the master key. first: our master key; second: the other
    // device's Ed25519 key as we see it
    SelfVerifyingMasterKeyTrusted = 0x01,
    // self-verification from a device that does not trust it yet. first: this device's Ed25519 key; second:
    // the master key as we see it
    SelfVerifyingMasterKeyUntrusted = 0x02,
};

inline constexpr qsizetype kQrKeyLength = 32;
inline constexpr qsizetype kQrMinSharedSecretLength = 8;

struct QrVerificationData {
    QrVerificationMode mode = QrVerificationMode::VerifyingAnotherUser;
    QString transactionId; // or the event id of an in-room request
    QByteArray firstKey;   // raw 32 bytes
    QByteArray secondKey;  // raw 32 bytes
    QByteArray sharedSecret;

    // The payload. Throws E2eeError(InvalidArgument) for a key that is not 32 bytes, a shared secret under
    // 8 bytes, or an empty id or one longer than 65535 UTF-8 bytes.
    QByteArray toBytes() const;
};

// Why scanned bytes are not a verification code this client can use.
enum class QrParseError {
    BadHeader,        // does not start with "MATRIX"
    WrongVersion,     // a version other than 0x02
    UnknownMode,      // a mode other than 0, 1, 2
    Truncated,        // ends inside the header, the id or a key
    BadTransactionId, // empty, or not valid UTF-8
    ShortSecret,      // fewer than 8 bytes of shared secret
};

struct QrParseResult {
    std::optional<QrVerificationData> data; // set exactly when error is not
    std::optional<QrParseError> error;
};

// Reads scanned bytes. Scanned codes are outside input: every length is checked before it is used.
QrParseResult parseQrVerification(QByteArrayView bytes);

} // namespace matrix::e2ee
