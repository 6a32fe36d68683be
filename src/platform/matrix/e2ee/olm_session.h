#pragma once

#include "platform/matrix/e2ee/olm_support_fwd.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>

namespace matrix::e2ee {

class OlmAccount;

// The two kinds of Olm message: a pre-key message (type 0) starts a session on the receiving side; normal
// messages (type 1) follow once the sender has heard back.
enum class OlmMessageType { PreKey = 0, Normal = 1 };

// An Olm message as it travels in to-device content: its type and its base64 body.
struct OlmMessage {
    OlmMessageType type = OlmMessageType::Normal;
    QByteArray body;
};

class OlmSession;

// A session created from a received pre-key message, with that message's plaintext.
struct InboundOlmSession;

// A pairwise Olm session with one device, identified by the other side's Curve25519 identity key. Lives on the
// main thread. Its pickle is encrypted under a pickle key.
class OlmSession
{
public:
    // Starts a session toward a device from its identity key and one of its one-time (or fallback) keys
    // (unpadded base64). Throws E2eeError(BadKey) when a key is not a Curve25519 key.
    static OlmSession createOutbound(const OlmAccount& account, const QString& theirIdentityKey,
                                     const QString& theirOneTimeKey);

    // Starts a session from a pre-key message sent by the device with identity key theirIdentityKey, and
    // decrypts that message. Only when the message decrypts is the one-time key it used removed from the
    // account, so a forged pre-key message cannot use up our keys. Throws E2eeError: BadMessage for a message
    // that is not a pre-key message of theirIdentityKey or names an unknown one-time key, BadMac when it does
    // not decrypt.
    static InboundOlmSession createInbound(OlmAccount& account, const QString& theirIdentityKey,
                                           const OlmMessage& preKeyMessage);

    // Restores what pickle() wrote. Throws E2eeError(BadPickle) for a wrong key or damaged pickle, and
    // E2eeError(InvalidArgument) for an empty pickle key.
    static OlmSession unpickle(QByteArrayView pickle, QByteArrayView pickleKey);

    ~OlmSession();
    OlmSession(OlmSession&&) noexcept;
    OlmSession& operator=(OlmSession&&) noexcept;

    // The session encrypted under pickleKey (not empty), as base64 text.
    QByteArray pickle(QByteArrayView pickleKey) const;

    // The session id, the same on both sides.
    QString sessionId() const;

    // True once a message from the other side has been decrypted: from then on we send normal messages.
    bool hasReceivedMessage() const;

    // Whether a pre-key message from theirIdentityKey belongs to this session (the sender sent several before
    // hearing back). False for a normal message or one that cannot be read.
    bool matchesInbound(const QString& theirIdentityKey, const OlmMessage& preKeyMessage) const;

    OlmMessage encrypt(QByteArrayView plaintext);

    // Throws E2eeError: BadMac when the message does not belong to this session or was altered, BadMessage when
    // it cannot be decoded. A failed decryption leaves the session as it was.
    QByteArray decrypt(const OlmMessage& message);

private:
    OlmSession();

    std::unique_ptr<detail::OlmObject> object_;
};

struct InboundOlmSession {
    OlmSession session;
    QByteArray plaintext;
};

} // namespace matrix::e2ee
