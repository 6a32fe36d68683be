#pragma once

#include "core/matrix/rooms/message_kinds.h"
#include "core/voip/call_history_projection.h"

#include <nlohmann/json.hpp>

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace zv {

struct MatrixPoll;
struct MatrixTask;

// One message of a room timeline as every screen shows it, built from one Matrix event (or, for a call entry,
// from the call's signalling events). Immutable: later stages make changed copies with copyWith. The poll and
// task payloads are shared between copies and never change.
struct TimelineMessage
{
    // Set only on call entries: the call the entry stands for.
    std::optional<ProjectedCallHistory> callHistory;
    // Why decryption failed; set only when the type is encrypted.
    std::optional<DecryptionFailureKind> decryptionFailureKind;
    // Identity of the entry in lists; the event id for every entry built from events.
    QString id;
    QString eventId;
    // Empty on a call entry without a known inviter.
    QString senderId;
    QString senderName;
    std::optional<QString> senderAvatar;
    QString body;
    MessageType type = MessageType::text;
    // The origin server time, in local time.
    QDateTime timestamp;
    bool isMe = false;
    bool isEncrypted = false;
    bool isRedacted = false;
    std::optional<QString> replyToEventId;
    std::optional<QString> threadRootId;
    int threadReplyCount = 0;
    // "<name>: <text>" of the newest thread reply.
    std::optional<QString> threadLatestReply;
    std::optional<QDateTime> threadLatestReplyAt;
    bool threadLatestReplyIsMine = false;
    bool isSystemNotice = false;
    SystemNoticeKind systemNoticeKind = SystemNoticeKind::other;
    // The edit event whose text body shows.
    std::optional<QString> editedEventId;
    // Reaction key -> number of reaction events.
    QMap<QString, int> reactions;
    // Keys the signed-in user reacted with.
    QStringList myReactions;
    // Reaction key -> display names of the reactors ("Bạn" for the signed-in user).
    QMap<QString, QStringList> reactionUsers;
    MessageStatus status = MessageStatus::synced;
    std::optional<QString> mediaUrl;
    std::optional<QString> thumbnailUrl;
    std::optional<qint64> mediaWidth;
    std::optional<qint64> mediaHeight;
    std::optional<qint64> fileSize;
    std::optional<QString> mimetype;
    std::optional<QString> filename;
    // The poll carried in the message text, with the recorded votes merged.
    std::shared_ptr<const MatrixPoll> poll;
    // The task carried in the message text, with the recorded updates merged.
    std::shared_ptr<const MatrixTask> task;
    // Samples within 0.02-1.0.
    std::optional<std::vector<double>> audioWaveform;
    std::optional<qint64> audioDurationMs;
    bool isVoiceMessage = false;

    // The arguments of copyWith; an argument that is absent or empty keeps the field, so a copy never clears one.
    struct Changes
    {
        std::optional<QString> body;
        std::optional<QString> editedEventId;
        std::optional<QString> threadLatestReply;
        std::optional<QDateTime> threadLatestReplyAt;
        std::optional<bool> threadLatestReplyIsMine;
        std::optional<int> threadReplyCount;
        std::optional<QString> threadRootId;
        std::optional<QDateTime> timestamp;
        std::optional<MessageType> type;
    };
    TimelineMessage copyWith(const Changes& changes) const;
    // The same changes made to this message.
    void applyChanges(const Changes& changes);

    bool isCallEntry() const { return callHistory.has_value() || type == MessageType::call; }
};

// The room snapshot record of a message: exactly the keys a reopened room reads back, in their fixed order.
nlohmann::ordered_json buildSnapshotRecord(const TimelineMessage& message);

// A message restored from a snapshot record: a type position outside 0-14 gives text, a missing sender name
// gives "Thành viên", no reactions, status synced; isMe also when the record's sender is `viewerId`.
TimelineMessage messageFromSnapshotRecord(const nlohmann::ordered_json& record, const QString& viewerId);

// Display order: messages being sent (sending, sent) before all others, then later timestamp first; equal
// keys keep their input order.
std::vector<TimelineMessage> sortTimelineNewestFirst(std::vector<TimelineMessage> messages);

} // namespace zv
