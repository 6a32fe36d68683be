#pragma once

#include "core/matrix/rooms/message_kinds.h"
#include "core/matrix/rooms/reaction_map.h"
#include "core/voip/call_history_projection.h"

#include <nlohmann/json.hpp>

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>

#include <initializer_list>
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
    // Reaction key -> number of reaction events, keys in the order the timeline first met them.
    ReactionMap<int> reactions;
    // Keys the signed-in user reacted with.
    QStringList myReactions;
    // Reaction key -> display names of the reactors ("Bạn" for the signed-in user).
    ReactionMap<QStringList> reactionUsers;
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

// A room's message list as it is published: shared by everyone who holds it and never changed once made, so a
// copy of it is a copy of a pointer. It reads as a const std::vector; a new list is made from a vector.
class TimelineMessageList
{
public:
    using value_type = TimelineMessage;
    using size_type = std::size_t;
    using const_iterator = std::vector<TimelineMessage>::const_iterator;
    using iterator = const_iterator;
    using const_reverse_iterator = std::vector<TimelineMessage>::const_reverse_iterator;

    TimelineMessageList() = default;
    // Implicit, so that a vector given where a list is wanted becomes one.
    TimelineMessageList(std::vector<TimelineMessage> messages)
        : list_(messages.empty() ? nullptr : std::make_shared<const std::vector<TimelineMessage>>(std::move(messages)))
    {
    }
    TimelineMessageList(std::initializer_list<TimelineMessage> messages)
        : TimelineMessageList(std::vector<TimelineMessage>(messages))
    {
    }
    // Shares a list someone already holds.
    explicit TimelineMessageList(std::shared_ptr<const std::vector<TimelineMessage>> shared)
        : list_(std::move(shared))
    {
    }

    const std::vector<TimelineMessage>& vector() const { return list_ ? *list_ : none(); }
    operator const std::vector<TimelineMessage>&() const { return vector(); }

    const_iterator begin() const { return vector().begin(); }
    const_iterator end() const { return vector().end(); }
    const_iterator cbegin() const { return vector().cbegin(); }
    const_iterator cend() const { return vector().cend(); }
    const_reverse_iterator rbegin() const { return vector().rbegin(); }
    const_reverse_iterator rend() const { return vector().rend(); }
    size_type size() const { return list_ ? list_->size() : 0; }
    bool empty() const { return size() == 0; }
    const TimelineMessage& operator[](size_type index) const { return (*list_)[index]; }
    const TimelineMessage& at(size_type index) const { return vector().at(index); }
    const TimelineMessage& front() const { return list_->front(); }
    const TimelineMessage& back() const { return list_->back(); }

    // Whether both hold the very same list (not merely equal ones).
    bool sharesWith(const TimelineMessageList& other) const { return list_ == other.list_; }

private:
    static const std::vector<TimelineMessage>& none()
    {
        static const std::vector<TimelineMessage> empty;
        return empty;
    }

    std::shared_ptr<const std::vector<TimelineMessage>> list_;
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
