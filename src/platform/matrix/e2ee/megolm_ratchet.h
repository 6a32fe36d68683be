#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace matrix::e2ee {

// The Megolm ratchet: four 32-byte parts and the message index they belong to. Advancing rehashes a part
// with HMAC-SHA256 keyed by a higher part, so any later index is reached in at most 4 x 255 steps. Secret:
// the parts are wiped when the ratchet goes away.
class MegolmRatchet
{
public:
    static constexpr qsizetype kLength = 128;

    MegolmRatchet(quint32 counter, QByteArrayView data);
    ~MegolmRatchet();
    MegolmRatchet(const MegolmRatchet&) = default;
    MegolmRatchet& operator=(const MegolmRatchet&) = default;

    quint32 counter() const { return counter_; }
    const QByteArray& data() const { return data_; }

    // Moves the ratchet forward to index (not below counter()).
    void advanceTo(quint32 index);

private:
    quint32 counter_ = 0;
    QByteArray data_;
};

// A session exported at an index: the ratchet there and the session's Ed25519 signing key (32 raw bytes).
struct MegolmExportedKey {
    MegolmRatchet ratchet;
    QByteArray signingKey;
};

// Reads the exported-session format (version 1, big-endian index, ratchet, signing key) from its unpadded
// base64 text; nothing when it is not one.
std::optional<MegolmExportedKey> readMegolmExportedKey(QByteArrayView base64Text);

// A Megolm message split into its parts (version 3: index and ciphertext fields, an 8-byte MAC, a 64-byte
// signature). Views into the raw bytes they were read from.
struct MegolmMessageParts {
    quint32 messageIndex = 0;
    QByteArrayView ciphertext;
    QByteArrayView macedPart;  // what the MAC covers
    QByteArrayView mac;
    QByteArrayView signedPart; // what the signature covers (the MAC included)
    QByteArrayView signature;
};

// Splits raw message bytes; nothing for another version, unknown or repeated fields, or missing parts.
std::optional<MegolmMessageParts> readMegolmMessage(QByteArrayView raw);

// Decrypts a message whose signature has been checked with the ratchet at its index: MAC first, then
// AES-256-CBC with the keys derived from the ratchet. Nothing when the MAC or the padding is wrong.
std::optional<QByteArray> openMegolmMessage(const MegolmMessageParts& message, const MegolmRatchet& ratchet);

} // namespace matrix::e2ee
