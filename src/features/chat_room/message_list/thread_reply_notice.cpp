#include "features/chat_room/message_list/thread_reply_notice.h"

#include <QHash>
#include <QSet>

using namespace Qt::StringLiterals;

namespace zv {

std::vector<TimelineMessage> ThreadReplyNotice::incomingReplies(const std::function<bool(const QString&)>& isOpen,
    const QString& currentUserId, const std::vector<TimelineMessage>& messages,
    const std::vector<TimelineMessage>& previousMessages)
{
    QSet<QString> seen;
    seen.reserve(qsizetype(previousMessages.size()));
    QDateTime newestSeen;
    for (const auto& message : previousMessages) {
        seen.insert(message.eventId);
        if (!newestSeen.isValid() || message.timestamp > newestSeen)
            newestSeen = message.timestamp;
    }
    return incomingReplies(isOpen, currentUserId, messages, seen, newestSeen);
}

std::vector<TimelineMessage> ThreadReplyNotice::incomingReplies(const std::function<bool(const QString&)>& isOpen,
    const QString& currentUserId, const std::vector<TimelineMessage>& messages, const QSet<QString>& seen,
    const QDateTime& newestSeen)
{
    if (seen.isEmpty())
        return {};
    std::vector<TimelineMessage> replies;
    for (const auto& message : messages) {
        if (seen.contains(message.eventId))
            continue;
        if (newestSeen.isValid() && message.timestamp < newestSeen)
            continue;
        if (!message.threadRootId || message.threadRootId->isEmpty())
            continue;
        if (message.isMe || (!currentUserId.isEmpty() && message.senderId == currentUserId))
            continue;
        if (message.isRedacted || message.editedEventId.has_value())
            continue;
        if (isOpen && isOpen(*message.threadRootId))
            continue;
        replies.push_back(message);
    }
    return replies;
}

std::optional<ThreadReplyNotice> ThreadReplyNotice::merge(const std::optional<ThreadReplyNotice>& notice,
    const std::vector<TimelineMessage>& replies)
{
    std::vector<TimelineMessage> merged;
    QHash<QString, size_t> position;
    auto add = [&](const TimelineMessage& reply) {
        const auto found = position.constFind(reply.eventId);
        if (found != position.cend()) {
            merged[*found] = reply;
            return;
        }
        position.insert(reply.eventId, merged.size());
        merged.push_back(reply);
    };
    if (notice) {
        for (const auto& reply : notice->replies)
            add(reply);
    }
    for (const auto& reply : replies)
        add(reply);
    if (merged.empty())
        return std::nullopt;
    return ThreadReplyNotice{std::move(merged)};
}

const TimelineMessage& ThreadReplyNotice::latest() const
{
    size_t best = 0;
    for (size_t i = 1; i < replies.size(); ++i) {
        if (replies[i].timestamp > replies[best].timestamp)
            best = i;
    }
    return replies[best];
}

QString ThreadReplyNotice::latestRootId() const
{
    return latest().threadRootId.value_or(QString());
}

QString ThreadReplyNotice::label() const
{
    QSet<QString> roots;
    for (const auto& reply : replies)
        roots.insert(reply.threadRootId.value_or(QString()));
    if (roots.size() > 1)
        return QString::number(replies.size()) + u" phản hồi mới trong luồng"_s;
    return latest().senderName + u" vừa trả lời trong một luồng"_s;
}

} // namespace zv
