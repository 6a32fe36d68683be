#pragma once

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// The room-event form of Megolm: the m.room.encrypted content, the plaintext inside it, and the m.bad.encrypted
// content that stands in for an event that could not be decrypted.
namespace matrix::e2ee {

enum class E2eeErrorCode;

inline constexpr char kMegolmAlgorithm[] = "m.megolm.v1.aes-sha2";

// The plaintext to encrypt: {type, content, room_id}. Any event type, custom ones included.
nlohmann::json megolmPlaintext(const QString& roomId, const QString& type, const nlohmann::json& content);

// The m.room.encrypted content {algorithm, ciphertext, sender_key, device_id, session_id}. When the clear
// content has an "m.relates_to", it is copied here too: the server needs relations in the clear to
// aggregate them, so pass the clear content as relatesFrom.
nlohmann::json megolmEncryptedContent(const QByteArray& ciphertext, const QString& senderKey, const QString& deviceId,
                                      const QString& sessionId, const nlohmann::json& relatesFrom = nullptr);

// An incoming Megolm content. senderKey and deviceId are informational only (the protocol deprecates them):
// sessions are looked up by room and session id.
struct MegolmEnvelope {
    QByteArray ciphertext;
    QString sessionId;
    QString senderKey;
    QString deviceId;
};

// Throws E2eeError(BadMessage) for another algorithm or a missing or malformed ciphertext or session_id.
MegolmEnvelope parseMegolmEncryptedContent(const nlohmann::json& content);

// The clear event a Megolm plaintext holds.
struct MegolmEvent {
    QString type;
    nlohmann::json content;
};

// Parses a decrypted plaintext. Throws E2eeError: BadMessage for text that is not a JSON object with a string
// "type" and an object "content"; Mismatch when its "room_id" is missing or is not roomId, the room the event
// arrived in (the server must not be able to move an event to another room).
MegolmEvent parseMegolmPlaintext(QByteArrayView plaintext, const QString& roomId);

// The event to store and show in place of an encrypted one: its "type" and "content" the clear ones, every
// other field kept. The relation is the one in the clear wrapper, as the server sees it: an "m.relates_to"
// inside the encrypted payload is replaced by the clear copy, or dropped when there is none.
nlohmann::json decryptedRoomEvent(const nlohmann::json& encryptedEvent, const MegolmEvent& clear);

// Why an event could not be decrypted.
enum class DecryptionFailure {
    missingKey,    // no session with this id is known (yet)
    earlierIndex,  // the session is known, but only from a later message index on
    bad,           // the message or its plaintext is damaged, forged or inconsistent
};

// The failure an E2eeError thrown while decrypting stands for: UnknownMessageIndex gives earlierIndex, every
// other code bad. (A missing session throws nothing: the caller knows it as missingKey.)
DecryptionFailure decryptionFailureFor(E2eeErrorCode code);

// The content that stands in for an undecryptable event: {msgtype "m.bad.encrypted", body, error,
// error_message, session_id, sender_key, algorithm}, the last three copied from the encrypted content when it
// has them. error is "UNKNOWN_INBOUND_SESSION_ID", "UNKNOWN_MESSAGE_INDEX" or "BAD_ENCRYPTED"; reason, for bad
// only, replaces the generic error message (it must name the problem, never hold key material or plaintext).
nlohmann::json badEncryptedContent(DecryptionFailure kind, const nlohmann::json& encryptedContent,
                                   const QString& reason = {});

} // namespace matrix::e2ee
