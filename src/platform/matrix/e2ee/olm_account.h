#pragma once

#include "platform/matrix/e2ee/olm_support_fwd.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace matrix::e2ee {

class OlmSession;

// The long-term identity keys of a device, as unpadded base64.
struct IdentityKeys {
    QString curve25519;
    QString ed25519;
};

// A Curve25519 one-time or fallback key and its key id (the part after "signed_curve25519:").
struct OneTimeKey {
    QString keyId;
    QString publicKey;
};

// The Olm account of this device: its identity keys, its one-time and fallback keys, and the signing key of
// its device keys. Lives on the main thread. Its pickle is encrypted under a pickle key and is the only form in
// which it leaves memory.
class OlmAccount
{
public:
    // A new account with fresh identity keys.
    static OlmAccount create();
    // Restores what pickle() wrote. Throws E2eeError(BadPickle) for a wrong key or a damaged pickle, and
    // E2eeError(InvalidArgument) for an empty pickle key.
    static OlmAccount unpickle(QByteArrayView pickle, QByteArrayView pickleKey);

    ~OlmAccount();
    OlmAccount(OlmAccount&&) noexcept;
    OlmAccount& operator=(OlmAccount&&) noexcept;

    // The account encrypted under pickleKey (not empty), as base64 text.
    QByteArray pickle(QByteArrayView pickleKey) const;

    IdentityKeys identityKeys() const { return identityKeys_; }

    // The unpadded base64 Ed25519 signature of message (canonical JSON for device and one-time keys).
    QString sign(QByteArrayView message) const;

    // How many unpublished one-time keys the account can hold at once.
    qsizetype maxOneTimeKeys() const;
    // Adds count new one-time keys to the unpublished ones (the oldest are dropped beyond maxOneTimeKeys()).
    void generateOneTimeKeys(qsizetype count);
    // The one-time keys not yet marked published, in key id order.
    std::vector<OneTimeKey> unpublishedOneTimeKeys() const;

    // Makes a new fallback key; the previous one is still accepted until forgetOldFallbackKey().
    void generateFallbackKey();
    // The current fallback key while it is unpublished.
    std::optional<OneTimeKey> unpublishedFallbackKey() const;
    void forgetOldFallbackKey();

    // After an upload: the current one-time keys and fallback key are no longer returned as unpublished.
    void markKeysAsPublished();

private:
    friend class OlmSession;
    OlmAccount();
    void readIdentityKeys();

    std::unique_ptr<detail::OlmObject> object_;
    IdentityKeys identityKeys_;
};

} // namespace matrix::e2ee
