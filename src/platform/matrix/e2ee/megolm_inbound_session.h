#pragma once

#include "platform/matrix/e2ee/megolm_ratchet.h"
#include "platform/matrix/e2ee/olm_support_fwd.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>
#include <optional>

namespace matrix::e2ee {

// A decrypted Megolm message and the ratchet index it was sent at (for replay checks).
struct MegolmPlaintext {
    QByteArray plaintext;
    quint32 messageIndex = 0;
};

// The receiving side of a Megolm session: decrypts a room's messages from its first known index on. Lives on
// the main thread.
class MegolmInboundSession
{
public:
    // From the session key of an m.room_key (signed by the sender). Throws E2eeError(BadKey) when it is not one.
    static MegolmInboundSession fromSessionKey(QByteArrayView sessionKey);
    // From an exported key (m.forwarded_room_key, key backup, key export). Throws E2eeError(BadKey).
    static MegolmInboundSession fromExportedKey(QByteArrayView exportedKey);
    // Restores what pickle() wrote. Throws E2eeError(BadPickle) for a wrong key or damaged pickle, and
    // E2eeError(InvalidArgument) for an empty pickle key.
    static MegolmInboundSession unpickle(QByteArrayView pickle, QByteArrayView pickleKey);

    ~MegolmInboundSession();
    MegolmInboundSession(MegolmInboundSession&&) noexcept;
    MegolmInboundSession& operator=(MegolmInboundSession&&) noexcept;

    // The session encrypted under pickleKey (not empty), as base64 text.
    QByteArray pickle(QByteArrayView pickleKey) const;

    QString sessionId() const;
    // The lowest message index this session can decrypt.
    quint32 firstKnownIndex() const;

    // The session exported at index (not below firstKnownIndex()), as base64 text, for forwarding or backup.
    // Secret: the caller wipes it after use. Throws E2eeError(UnknownMessageIndex) below the first known index.
    QByteArray exportAt(quint32 index) const;

    // Our ratchet state copied for opening messages away from this object, on any thread: the ratchets at the
    // first known index and at the furthest index reached, and the session's Ed25519 key. Secret: the ratchets
    // wipe themselves. Nothing when the session does not export.
    struct RatchetSnapshot {
        MegolmRatchet initial;
        MegolmRatchet latest;
        QByteArray signingKey;
    };
    std::optional<RatchetSnapshot> ratchetSnapshot();
    // Opens one message with a snapshot as decrypt() would (signature, index, MAC, padding), starting from `cursor`
    // when it is at or before the message's index and moving it there: messages of one session opened in index
    // order advance the ratchet one step at a time. Nothing when anything is off; decrypt() then decides and
    // reports. Any thread.
    static std::optional<MegolmPlaintext> open(const RatchetSnapshot& snapshot, std::optional<MegolmRatchet>& cursor,
                                               QByteArrayView ciphertext);
    // The message index a ciphertext (unpadded base64) carries; nothing when it is no Megolm message. Any thread.
    static std::optional<quint32> messageIndexOf(QByteArrayView ciphertext);

    // Throws E2eeError: UnknownMessageIndex for a message sent before our first known index, BadMac for a
    // message of another session or altered, BadMessage when it cannot be decoded.
    MegolmPlaintext decrypt(QByteArrayView ciphertext);

private:
    struct Ratchets;

    MegolmInboundSession();
    // Our copy of the ratchet at the first known index (and the signing key); false when the session does not
    // export.
    bool ensureRatchets();
    // Decrypts with our own copy of the ratchet and OpenSSL/libsodium primitives (libolm's own Ed25519 check is
    // the slowest part of its decryption); nothing when anything is off, so that libolm decides and reports.
    std::optional<MegolmPlaintext> decryptWithOwnRatchet(QByteArrayView ciphertext);

    std::unique_ptr<detail::OlmObject> object_;
    std::unique_ptr<Ratchets> ratchets_;
};

} // namespace matrix::e2ee
