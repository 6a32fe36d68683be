#pragma once

#include <nlohmann/json.hpp>

#include <QByteArrayView>

#include <optional>

namespace matrix {

class SecretBox;

// What the store keeps of an event of an encrypted room that the server has not encrypted for it yet: a local
// echo and its queued send. Such an event is stored sealed under the store's own key (AES-256-GCM, SecretBox) in
// the shape of an m.room.encrypted event, so that no clear text of an encrypted room reaches the file. Nothing
// sealed here ever leaves the device.
namespace local_seal {

// content.algorithm of a sealed event.
inline constexpr char kAlgorithm[] = "local.sealed.aes-256-gcm";

// Associated data of the two sealed forms: an echo does not open as a queued send, nor the reverse.
inline constexpr QByteArrayView kEchoPurpose = "zv.matrix.store/local_echo";
inline constexpr QByteArrayView kOutboundPurpose = "zv.matrix.store/outbound";

// Whether the event (or content, for isSealedContent) is one this file sealed.
bool isSealed(const nlohmann::json& event);
bool isSealedContent(const nlohmann::json& content);

// The content {algorithm, ciphertext}: `type` and `content` sealed together, base64 in "ciphertext". The
// relation (content."m.relates_to") is copied beside them in the clear, as on the wire, so that the store can
// index edits, reactions and thread replies; it holds ids and a reaction's key, no text.
nlohmann::json sealContent(const SecretBox& box, QByteArrayView purpose, const std::string& type,
                           const nlohmann::json& content);
// The type and content sealed in `sealed`; nothing when it was sealed under another key or purpose, or altered.
std::optional<std::pair<std::string, nlohmann::json>> openContent(const SecretBox& box, QByteArrayView purpose,
                                                                  const nlohmann::json& sealed);

// The event to store in place of `clear`: type m.room.encrypted and the sealed content (kEchoPurpose), every
// other field kept.
nlohmann::json sealEvent(const SecretBox& box, const nlohmann::json& clear);
// The clear event of a sealed one; nothing when it does not open.
std::optional<nlohmann::json> openEvent(const SecretBox& box, const nlohmann::json& sealed);

} // namespace local_seal

} // namespace matrix
