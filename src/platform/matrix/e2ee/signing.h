#pragma once

#include <nlohmann/json.hpp>

#include <QByteArrayView>
#include <QString>

namespace matrix::e2ee {

class OlmAccount;
class PkSigning;

// Something that holds an Ed25519 private key: the device's Olm account or a cross-signing key.
class Ed25519Signer
{
public:
    virtual ~Ed25519Signer() = default;
    // The unpadded base64 public key.
    virtual QString publicKey() const = 0;
    // The unpadded base64 signature of message.
    virtual QString sign(QByteArrayView message) = 0;
};

// A cross-signing key (or any PkSigning) as a signer. Holds a reference: the key outlives the adapter.
class PkSigningSigner : public Ed25519Signer
{
public:
    explicit PkSigningSigner(PkSigning& key)
        : key_(key)
    {
    }
    QString publicKey() const override;
    QString sign(QByteArrayView message) override;

private:
    PkSigning& key_;
};

// The device's Olm account as a signer (device keys, one-time keys, own master key, backup auth_data).
class OlmAccountSigner : public Ed25519Signer
{
public:
    explicit OlmAccountSigner(const OlmAccount& account)
        : account_(account)
    {
    }
    QString publicKey() const override;
    QString sign(QByteArrayView message) override;

private:
    const OlmAccount& account_;
};

// The key identifier of an Ed25519 key in "signatures" and "keys" maps: "ed25519:" + name, where name is a
// device id for device keys and the public key itself for cross-signing keys.
QString ed25519KeyId(const QString& keyName);

// Signs a JSON object as Matrix signs JSON: "signatures" and "unsigned" are left out, the rest is written as
// canonical JSON and signed; the signature is added under signatures[userId]["ed25519:" + keyName], next to any
// signatures already there, and "unsigned" is kept. Throws E2eeError(InvalidArgument) when object is not an
// object or has no canonical form.
nlohmann::json signJson(nlohmann::json object, const QString& userId, const QString& keyName,
                        Ed25519Signer& signer);

// Whether object carries a valid signature by userId's key "ed25519:" + keyName whose public key is
// publicKey (unpadded base64). False for a missing or malformed signature, a key that is not a 32-byte Ed25519
// key, an object with no canonical form, or content that does not match. "unsigned" and the other entries of
// "signatures" are not covered.
bool verifyJsonSignature(const nlohmann::json& object, const QString& userId, const QString& keyName,
                         const QString& publicKey);

// Strict Ed25519 verification (libsodium: a non-canonical S, a non-canonical or small-order public key or R, or an
// undecodable point fails).
// publicKey is 32 raw bytes, signature 64; other sizes fail.
bool verifyEd25519(QByteArrayView publicKey, QByteArrayView message, QByteArrayView signature);

} // namespace matrix::e2ee
