#pragma once

#include "platform/matrix/e2ee/olm_support_fwd.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>

namespace matrix::e2ee {

// A message sealed to a Curve25519 public key: the three unpadded base64 texts the key backup stores as
// "ciphertext", "mac" and "ephemeral".
struct PkMessage {
    QString ciphertext;
    QString mac;
    QString ephemeral;
};

// Seals messages to one Curve25519 public key (the key backup's public key).
class PkEncryption
{
public:
    // recipientPublicKey: the unpadded base64 Curve25519 key. Throws E2eeError(BadKey) when it is not one.
    explicit PkEncryption(const QString& recipientPublicKey);
    ~PkEncryption();
    PkEncryption(PkEncryption&&) noexcept;
    PkEncryption& operator=(PkEncryption&&) noexcept;

    PkMessage encrypt(QByteArrayView plaintext);

private:
    std::unique_ptr<detail::OlmObject> object_;
};

// The private half: opens what PkEncryption sealed to its public key.
class PkDecryption
{
public:
    // Length of the raw private key (32).
    static qsizetype privateKeyLength();

    // A new random key pair.
    static PkDecryption generate();
    // The key pair of a raw 32-byte private key (as the secret store keeps it). Throws E2eeError
    // (InvalidArgument) for another size.
    static PkDecryption fromPrivateKey(QByteArrayView privateKey);
    // Restores what pickle() wrote. Throws E2eeError(BadPickle) for a wrong key or damaged pickle, and
    // E2eeError(InvalidArgument) for an empty pickle key (as pickle() does).
    static PkDecryption unpickle(QByteArrayView pickle, QByteArrayView pickleKey);

    ~PkDecryption();
    PkDecryption(PkDecryption&&) noexcept;
    PkDecryption& operator=(PkDecryption&&) noexcept;

    // The unpadded base64 Curve25519 public key.
    QString publicKey() const { return publicKey_; }
    // The raw 32-byte private key. The caller wipes it after use.
    QByteArray privateKey() const;
    // The key pair encrypted under pickleKey (not empty), as base64 text.
    QByteArray pickle(QByteArrayView pickleKey) const;

    // Opens a message. Throws E2eeError: BadMac when it was not sealed to this key or was altered,
    // BadMessage when a field is not valid base64.
    QByteArray decrypt(const PkMessage& message);

private:
    PkDecryption();

    std::unique_ptr<detail::OlmObject> object_;
    QString publicKey_;
};

// An Ed25519 signing key made from a 32-byte seed: the form the cross-signing keys are stored in.
class PkSigning
{
public:
    static qsizetype seedLength();

    // A new random seed.
    static PkSigning generate();
    // The key of a stored seed. Throws E2eeError(InvalidArgument) for a seed of another size.
    static PkSigning fromSeed(QByteArrayView seed);

    ~PkSigning();
    PkSigning(PkSigning&&) noexcept;
    PkSigning& operator=(PkSigning&&) noexcept;

    // The unpadded base64 Ed25519 public key.
    QString publicKey() const { return publicKey_; }
    // The raw seed, for the secret store. The caller wipes it after use.
    QByteArray seed() const { return seed_; }
    // The unpadded base64 Ed25519 signature of message.
    QString sign(QByteArrayView message);

private:
    PkSigning();

    std::unique_ptr<detail::OlmObject> object_;
    QByteArray seed_;
    QString publicKey_;
};

} // namespace matrix::e2ee
