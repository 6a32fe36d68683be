#pragma once

#include "platform/matrix/e2ee/olm_session.h"

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>
#include <vector>

// The to-device form of Olm: the m.room.encrypted content with one ciphertext per recipient device, and the
// plaintext payload inside each ciphertext with the fields that bind it to its sender and recipient.
namespace matrix::e2ee {

inline constexpr char kOlmAlgorithm[] = "m.olm.v1.curve25519-aes-sha2";

// The plaintext payload to encrypt for one device: {type, content, sender, recipient, recipient_keys {ed25519},
// keys {ed25519}}. senderEd25519 is our device's Ed25519 key, recipientEd25519 the target device's.
nlohmann::json olmPlaintext(const QString& type, const nlohmann::json& content, const QString& sender,
                            const QString& senderEd25519, const QString& recipient, const QString& recipientEd25519);

// One recipient device's entry of the ciphertext map: its Curve25519 key and the Olm message for it.
struct OlmCiphertext {
    QString recipientCurve25519;
    OlmMessage message;
};

// The m.room.encrypted content {algorithm, sender_key, ciphertext {<key>: {type, body}}}. Throws
// E2eeError(InvalidArgument) for no entries or an entry with an empty body: such a send must never leave.
nlohmann::json olmEncryptedContent(const QString& senderCurve25519, const std::vector<OlmCiphertext>& ciphertexts);

// What an incoming m.room.encrypted to-device content holds for our device.
struct OlmEnvelope {
    QString senderKey;   // the sending device's Curve25519 key
    OlmMessage message;  // the entry under our Curve25519 key
};

// Reads an incoming content. Throws E2eeError(BadMessage) for another algorithm, a missing or malformed field,
// a type other than 0 or 1, or no entry for ourCurve25519.
OlmEnvelope parseOlmEncryptedContent(const nlohmann::json& content, const QString& ourCurve25519);

// What a decrypted payload is checked against.
struct OlmPayloadExpectations {
    QString sender;         // the sender of the to-device event
    QString senderKey;      // the envelope's sender_key (the Curve25519 key the Olm session is bound to)
    QString ourUserId;
    QString ourEd25519;
    // The Ed25519 key of the device that owns senderKey, as our device list knows it; none when unknown.
    std::optional<QString> knownSenderEd25519;
};

// Outcome of a check that needs the sender's device to be known.
enum class SenderKeyCheck {
    Matches,   // keys.ed25519 is the Ed25519 key of the device that owns the sender key
    Mismatch,  // it is another key: the event claims a device it does not come from
    Unknown,   // the device is not known (yet): nothing to compare with
};

// The outcome of each check on a decrypted payload, so that a caller can both refuse and say why.
struct OlmPayloadChecks {
    bool senderMatches = false;        // "sender" equals the to-device sender
    bool recipientMatches = false;     // "recipient" is our user id
    bool recipientKeyMatches = false;  // "recipient_keys.ed25519" is our device's Ed25519 key
    SenderKeyCheck senderDevice = SenderKeyCheck::Unknown;
    // sender_device_keys, when the payload has them: user id, Curve25519 and Ed25519 keys and self-signature
    // agree with the above. None when the payload carries none.
    std::optional<bool> senderDeviceKeysValid;

    // True when nothing contradicts the expectations. An unknown device is not a contradiction; the caller
    // decides what an unverified sender may do.
    bool passed() const
    {
        return senderMatches && recipientMatches && recipientKeyMatches && senderDevice != SenderKeyCheck::Mismatch
            && senderDeviceKeysValid.value_or(true);
    }
};

// A decrypted and checked Olm payload.
struct OlmPayload {
    QString type;
    nlohmann::json content;
    QString senderEd25519;  // keys.ed25519: the Ed25519 key the sender claims
    std::optional<nlohmann::json> senderDeviceKeys;
    OlmPayloadChecks checks;
};

// Parses a decrypted plaintext and runs every check. Throws E2eeError(BadMessage) for text that is not a
// JSON object or lacks a required field (type, content, sender, recipient, recipient_keys.ed25519,
// keys.ed25519); the checks themselves never throw.
OlmPayload parseOlmPlaintext(QByteArrayView plaintext, const OlmPayloadExpectations& expected);

} // namespace matrix::e2ee
