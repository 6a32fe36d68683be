#pragma once

// The text rules the room list applies to events: which events may stand for a room, edits, the preview line
// and the description of room events. The room list reads them only through these functions.

#include "platform/matrix/model/event.h"

#include <nlohmann/json.hpp>

#include <QHash>
#include <QString>

#include <optional>
#include <vector>

namespace matrix {
class Room;
}

namespace zv::roomlist {

// The latest usable edit of one event.
struct EditAggregate
{
    QString editEventId;
    // The new body without its reply fallback.
    QString editedBody;
    qint64 editedAt = 0;
};

// Event id of a membership event -> the member content that preceded it, where the event lacks one.
using InferredPrevContents = QHash<QString, nlohmann::json>;

inline constexpr const char* kUndecryptablePreview = "🔒 Tin nhắn chưa thể giải mã";

bool isPreviewEvent(const matrix::Room* room, const matrix::Event& event, const nlohmann::json* inferredPrevContent);
bool isPreviewCandidate(const matrix::Room* room, const matrix::Event& event, const matrix::Event* reference,
    const nlohmann::json* inferredPrevContent);
bool isPrimaryConversationEvent(const QString& type);
bool isNonBumpingMemberEvent(const matrix::Event& event);
bool isEditRelationEvent(const matrix::Event& event);
std::optional<QString> extractEditedBody(const matrix::Event& event);
// Over a timeline's loaded events.
QHash<QString, EditAggregate> collectLatestEdits(const std::vector<matrix::Event>& events);
// Over events newest first.
InferredPrevContents inferMissingMembershipPrevContent(const std::vector<matrix::Event>& newestFirst);

QString formatLastMessagePreview(const QString& body);
// The one-line description of a room event; empty when its type has none.
QString eventDescription(const matrix::Room& room, const matrix::Event& event, const nlohmann::json* inferredPrevContent);
// A text standing for a message that cannot be decrypted yet.
bool isUndecryptedText(const QString& text);

} // namespace zv::roomlist
