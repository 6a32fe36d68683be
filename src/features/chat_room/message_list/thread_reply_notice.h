#pragma once

#include "core/matrix/rooms/timeline_message.h"

#include <QDateTime>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace zv {

// The thread replies that arrived while the room was open and whose thread is not open anywhere, merged by
// event id: the value behind the room's new-reply pill. Never empty; merging makes a new one.
struct ThreadReplyNotice
{
    std::vector<TimelineMessage> replies;

    // Replies in `messages` that the user should be told about: absent from `previousMessages`, not older than
    // its newest, in a thread, neither marked as own nor sent by `currentUserId`, not redacted, not an edit, and
    // whose thread `isOpen` does not report. Empty when there is no previous list.
    static std::vector<TimelineMessage> incomingReplies(const std::function<bool(const QString&)>& isOpen,
        const QString& currentUserId, const std::vector<TimelineMessage>& messages,
        const std::vector<TimelineMessage>& previousMessages);
    // The same over what the list kept of the previous messages: their ids and newest time.
    static std::vector<TimelineMessage> incomingReplies(const std::function<bool(const QString&)>& isOpen,
        const QString& currentUserId, const std::vector<TimelineMessage>& messages, const QSet<QString>& previousIds,
        const QDateTime& previousNewest);
    // The old notice's replies, then the new ones, keyed by event id (a later copy replaces an earlier one in
    // its place); none when nothing is left.
    static std::optional<ThreadReplyNotice> merge(const std::optional<ThreadReplyNotice>& notice,
        const std::vector<TimelineMessage>& replies);

    // "<n> phản hồi mới trong luồng" across several threads, else "<name> vừa trả lời trong một luồng".
    QString label() const;
    // The reply with the newest time (the first of equal times).
    const TimelineMessage& latest() const;
    QString latestRootId() const;
};

} // namespace zv
