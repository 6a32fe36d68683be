#pragma once

#include <nlohmann/json.hpp>

#include <QDateTime>
#include <QHash>
#include <QString>

#include <optional>
#include <vector>

namespace matrix {
class Event;
}

namespace zv {

class MessageBodies;

// Which events of a room may stand as its preview line, which of them are edits and what an edit says.
// Pure functions of the events (the cached-or-event plain text also reads the decrypted-body caches).

// The latest usable edit of one event.
struct EditAggregate
{
    QString editEventId;
    QString editedBody; // the new body without its reply fallback
    QDateTime editedAt; // server time of the edit
};

// Edited event id -> its latest usable edit.
using LatestEdits = QHash<QString, EditAggregate>;

// Whether the event may be shown as a room preview. `inferred` is the inferred previous content of a
// membership event (null when none).
bool isPreviewEvent(const matrix::Event& event, const nlohmann::json* inferred = nullptr);
// isPreviewEvent, where an edit counts only when it edits `reference` (no reference: an edit never counts).
bool isPreviewCandidate(const matrix::Event& event, const matrix::Event* reference,
    const nlohmann::json* inferred = nullptr);
// Messages, stickers and calls: the events a preview prefers over room state changes.
bool isPrimaryConversationEvent(const QString& type);
// A member leaving or being banned: shown, but it does not move the room up the list.
bool isNonBumpingMemberEvent(const matrix::Event& event);

// An m.replace relation to another event than `eventId`.
bool isEditRelation(const nlohmann::json& content, const QString& eventId);
bool isEditRelationEvent(const matrix::Event& event);
// The trimmed formatted_body, else body, of m.new_content when not blank; none otherwise.
std::optional<QString> extractEditedBodyFromContent(const nlohmann::json& content);
std::optional<QString> extractEditedBody(const matrix::Event& event);

// The latest edit of every loaded event (`events` as a timeline holds them). An edit counts only when the
// edited event is loaded and was sent by the edit's own sender, it is not redacted and it carries a new body.
LatestEdits collectLatestEdits(const std::vector<matrix::Event>& events);

// The plain text of an event for a preview: "Tin nhắn đã bị thu hồi" when redacted, else a readable body the
// caches hold, else the library's plain text (an edit without its "* " mark).
QString resolveCachedOrEventPlaintext(const matrix::Event& event, const MessageBodies& bodies);

} // namespace zv
