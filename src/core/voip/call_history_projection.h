#pragma once

#include <nlohmann/json.hpp>

#include <QDateTime>
#include <QString>

#include <chrono>
#include <optional>
#include <vector>

namespace zv {

// Which side started a call, seen from the signed-in user.
enum class CallHistoryDirection { incoming, outgoing, unknown };

// How a call ended.
enum class CallHistoryOutcome { unknown, ended, missed, rejected, canceled, interrupted, unanswered };

// One call signalling event reduced to what the call history needs.
struct CallHistoryEvent
{
    QString roomId;
    QString eventId;
    QString sender;
    QString type;
    QDateTime timestamp;
    // The content's "call_id" when it is a non-empty text.
    std::optional<QString> callId;
    // One of "user_hangup", "invite_timeout", "ice_failed", "ice_timeout"; any other reason is dropped.
    std::optional<QString> reason;
    // Invites only: whether the offer has a video line (false for audio only; absent when it names neither).
    std::optional<bool> isVideo;
    // The call length the content reports.
    std::optional<std::chrono::milliseconds> duration;
    bool isRedacted = false;

    // Never fails on odd content: a field of the wrong kind is left absent. A redacted event keeps no field
    // taken from its content.
    static CallHistoryEvent fromMatrix(const nlohmann::json& content, const QString& eventId, bool isRedacted,
        const QString& roomId, const QString& sender, const QDateTime& originServerTime, const QString& type);
};

// One call of a room, projected from its signalling events.
struct ProjectedCallHistory
{
    QString roomId;
    // The call's earliest invite, else its earliest event; also the id of the call's timeline message.
    QString eventId;
    // The invite's sender; absent when no invite is loaded.
    std::optional<QString> callerUserId;
    QDateTime startedAt;
    // The invite's video flag; absent without an invite or when its offer names neither video nor audio.
    std::optional<bool> isVideo;
    CallHistoryDirection direction = CallHistoryDirection::unknown;
    CallHistoryOutcome outcome = CallHistoryOutcome::unknown;
    // Only for a connected call whose terminating event reports a length.
    std::optional<std::chrono::milliseconds> duration;

    bool operator==(const ProjectedCallHistory&) const = default;
};

// The calls of one room from its loaded call events (any order, duplicates allowed): one row per call, in the
// order of each call's first event. `ownUserId` and `peerUserId` may be absent (a group room has no peer).
std::vector<ProjectedCallHistory> projectCallHistory(const std::vector<CallHistoryEvent>& events,
    const std::optional<QString>& ownUserId, const std::optional<QString>& peerUserId);

// The call subsystem's reduction of call signalling events to one entry per call. The room service asks it for
// the calls of a loaded timeline; without one a timeline shows no call entries.
class CallHistoryProjection
{
public:
    virtual ~CallHistoryProjection() = default;

    virtual CallHistoryEvent fromMatrix(const nlohmann::json& content, const QString& eventId, bool isRedacted,
        const QString& roomId, const QString& sender, const QDateTime& originServerTime,
        const QString& type) const = 0;
    virtual std::vector<ProjectedCallHistory> projectCallHistory(const std::vector<CallHistoryEvent>& events,
        const QString& ownUserId, const std::optional<QString>& peerUserId) const = 0;
};

// The projection above, for the room service.
class MatrixCallHistoryProjection final : public CallHistoryProjection
{
public:
    CallHistoryEvent fromMatrix(const nlohmann::json& content, const QString& eventId, bool isRedacted,
        const QString& roomId, const QString& sender, const QDateTime& originServerTime,
        const QString& type) const override
    {
        return CallHistoryEvent::fromMatrix(content, eventId, isRedacted, roomId, sender, originServerTime, type);
    }
    std::vector<ProjectedCallHistory> projectCallHistory(const std::vector<CallHistoryEvent>& events,
        const QString& ownUserId, const std::optional<QString>& peerUserId) const override;
};

} // namespace zv
