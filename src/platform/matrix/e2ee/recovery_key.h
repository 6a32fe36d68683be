#pragma once

#include "platform/matrix/e2ee/e2ee_error.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace matrix::e2ee {

// The raw keys shown to users as recovery keys: the secret storage key and the key backup's private key.
inline constexpr qsizetype kRecoveryKeyLength = 32;

// Why a typed recovery key was refused. The user mistyped something; none of these reveals which characters.
enum class RecoveryKeyProblem {
    BadCharacter, // a character outside the base58 alphabet (after blanks and hyphens are removed)
    WrongLength,  // not the 48 characters of a key: one missing or extra, or nothing typed at all
    BadPrefix,    // the two header bytes are not those of a recovery key
    BadParity,    // the parity byte does not match: a typing error somewhere in the key
};

// Thrown by decodeRecoveryKey. code() is InvalidArgument; the message names the problem, never the input.
class RecoveryKeyError : public E2eeError
{
public:
    explicit RecoveryKeyError(RecoveryKeyProblem problem);

    RecoveryKeyProblem problem() const { return problem_; }

private:
    RecoveryKeyProblem problem_;
};

// The text form of a 32-byte key: header bytes 0x8B 0x01, the key, a parity byte (XOR of all the previous
// bytes), in base58 with the bitcoin alphabet, a space after every fourth character. Throws E2eeError
// (InvalidArgument) for a key of another length.
QString encodeRecoveryKey(QByteArrayView key);

// The 32-byte key of a typed recovery key. Blanks (any Unicode white space) and hyphens are ignored, so keys
// pasted with line breaks or typed in dashed groups are accepted. Throws RecoveryKeyError. The caller wipes
// the returned key when done with it.
QByteArray decodeRecoveryKey(QStringView text);

} // namespace matrix::e2ee
