#pragma once

#include <nlohmann/json.hpp>

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace zv {

// Which side started a call, seen from the signed-in user.
enum class CallHistoryDirection { outgoing, incoming, unknown };

// How a call ended.
enum class CallHistoryOutcome { unknown, ended, missed, rejected, canceled, interrupted, unanswered };

// One call signalling event reduced to what the call history needs.
struct CallHistoryEvent
{
    QString type;
    QString eventId;
    QString roomId;
    QString sender;
    QDateTime timestamp;
    bool isRedacted = false;
    std::optional<QString> callId;
    std::optional<QString> reason;
    bool isVideo = false;
    std::optional<qint64> durationMs;
};

// One call of a room, projected from its signalling events.
struct ProjectedCallHistory
{
    QString roomId;
    // The call's earliest invite, else its earliest event.
    QString eventId;
    std::optional<QString> inviterUserId;
    QDateTime startedAt;
    bool isVideo = false;
    CallHistoryDirection direction = CallHistoryDirection::unknown;
    CallHistoryOutcome outcome = CallHistoryOutcome::unknown;
    std::optional<qint64> durationMs;

    bool operator==(const ProjectedCallHistory&) const = default;
};

// The call subsystem's reduction of call signalling events to one entry per call. The room service asks it for
// the calls of a loaded timeline; without one a timeline shows no call entries.
class CallHistoryProjection
{
public:
    virtual ~CallHistoryProjection() = default;

    // The event reduced: call id, reason, video flag and duration as the event's content gives them.
    virtual CallHistoryEvent fromMatrix(const nlohmann::json& content, const QString& eventId, bool isRedacted,
        const QString& roomId, const QString& sender, const QDateTime& originServerTime,
        const QString& type) const = 0;
    // Invites, answers, rejects and hang-ups grouped by room and call id: one projection per call.
    virtual std::vector<ProjectedCallHistory> projectCallHistory(const std::vector<CallHistoryEvent>& events,
        const QString& ownUserId, const std::optional<QString>& peerUserId) const = 0;
};

} // namespace zv
