#pragma once

#include "platform/matrix/e2ee/pk.h"

#include <QByteArray>
#include <QByteArrayView>

#include <memory>

struct evp_pkey_st;

namespace matrix::e2ee {

// Opens the key backup's sealed boxes (m.megolm_backup.v1.curve25519-aes-sha2) with OpenSSL: X25519 of the
// backup's private key with the box's ephemeral key, HKDF-SHA-256 (zero salt, empty info) to an AES-256 key,
// a MAC key and an IV, the 8-byte HMAC-SHA-256 of an EMPTY message under the MAC key, then AES-256-CBC with
// PKCS#7 padding. It reads what PkEncryption seals, the same as PkDecryption does, at a fraction of the cost
// (a restore opens thousands of boxes).
//
// Where the two differ it is stricter: the padding must be PKCS#7 as the protocol writes it (libolm reads only
// the last byte), and an ephemeral key of small order, which gives a shared secret anyone can compute, is
// refused rather than used.
//
// Thread-safe: open() changes nothing, so one opener may serve several workers.
class BackupBoxOpener
{
public:
    // privateKey: the backup's raw 32-byte Curve25519 private key; the opener keeps its own copy inside
    // OpenSSL. Throws E2eeError(InvalidArgument) for another size.
    explicit BackupBoxOpener(QByteArrayView privateKey);
    ~BackupBoxOpener();
    BackupBoxOpener(BackupBoxOpener&&) noexcept;
    BackupBoxOpener& operator=(BackupBoxOpener&&) noexcept;

    // The plaintext of a sealed box. Throws E2eeError: BadMessage when a field is not unpadded base64 of its
    // size or the ciphertext is not whole AES blocks; BadMac when the box was not sealed to this key, its MAC
    // was altered, or its padding is wrong. No partial plaintext is left behind on failure.
    QByteArray open(const PkMessage& message) const;

private:
    struct KeyDeleter
    {
        void operator()(evp_pkey_st* key) const;
    };
    std::unique_ptr<evp_pkey_st, KeyDeleter> key_;
};

} // namespace matrix::e2ee
