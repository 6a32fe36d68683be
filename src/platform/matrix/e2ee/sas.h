#pragma once

#include "platform/matrix/e2ee/olm_support_fwd.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>

namespace matrix::e2ee {

// One side of a short-authentication-string key agreement: an ephemeral Curve25519 key pair, the shared secret
// once the other side's key is set, and the bytes and MACs derived from it.
class Sas
{
public:
    // A fresh ephemeral key pair.
    Sas();
    ~Sas();
    Sas(Sas&&) noexcept;
    Sas& operator=(Sas&&) noexcept;

    // Our unpadded base64 Curve25519 public key, sent in m.key.verification.key.
    QString publicKey() const { return publicKey_; }

    // Sets the other side's unpadded base64 public key and computes the shared secret. Throws E2eeError(BadKey)
    // when it is not a Curve25519 key.
    void setTheirPublicKey(const QString& theirPublicKey);
    bool hasTheirPublicKey() const;

    // count bytes of HKDF-SHA-256 over the shared secret with info (the SAS bytes for emoji and decimals).
    // Throws E2eeError when their key is not set or count is not positive.
    QByteArray generateBytes(QByteArrayView info, qsizetype count) const;

    // The MAC of the m.key.verification.mac messages for the "hkdf-hmac-sha256.v2" method: HMAC-SHA-256 of
    // input under the 32 bytes generateBytes(info, 32) gives, as unpadded base64.
    QString calculateMac(QByteArrayView input, QByteArrayView info) const;

    // The "hmac-sha256" method of old clients, whose key derivation output is longer. Kept so that a peer that
    // offers only this method can be answered; the key agreement itself is the same.
    QString calculateMacLongKdf(QByteArrayView input, QByteArrayView info) const;

private:
    std::unique_ptr<detail::OlmObject> object_;
    QString publicKey_;
};

} // namespace matrix::e2ee
