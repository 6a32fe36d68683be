#pragma once

// The text rules as the room list applies them: the preview rules and room texts with the room's member
// names and the viewer's remembered identities as name sources.

#include "core/matrix/rooms/preview_rules.h"
#include "core/matrix/rooms/room_texts.h"
#include "platform/matrix/model/event.h"

#include <nlohmann/json.hpp>

#include <QString>

namespace matrix {
class Room;
}

namespace zv {
}

namespace zv::roomlist {

inline constexpr const char* kUndecryptablePreview = "🔒 Tin nhắn chưa thể giải mã";

bool isPreviewEvent(const matrix::Room* room, const matrix::Event& event, const nlohmann::json* inferredPrevContent);
bool isPreviewCandidate(const matrix::Room* room, const matrix::Event& event, const matrix::Event* reference,
    const nlohmann::json* inferredPrevContent);
// The preview line of a body (with a poll's question when its payload reads).
QString formatLastMessagePreview(const QString& body);
// The one-line description of a room event; empty when its type has none.
QString eventDescription(const matrix::Room& room, const matrix::Event& event, const nlohmann::json* inferredPrevContent);
// A text standing for a message that cannot be decrypted yet.
bool isUndecryptedText(const QString& text);

} // namespace zv::roomlist
