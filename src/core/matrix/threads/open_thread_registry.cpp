#include "core/matrix/threads/open_thread_registry.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace zv {

QString OpenThreadRegistry::activeAccount;
QHash<QString, QHash<QString, QHash<QString, int>>> OpenThreadRegistry::screens_;
QHash<QString, QHash<QString, QString>> OpenThreadRegistry::panes_;

void OpenThreadRegistry::open(const QString& roomId, const QString& threadRootId)
{
    ++screens_[activeAccount][roomId][threadRootId];
}

void OpenThreadRegistry::close(const QString& roomId, const QString& threadRootId)
{
    const auto account = screens_.find(activeAccount);
    if (account == screens_.end())
        return;
    const auto room = account->find(roomId);
    if (room == account->end())
        return;
    const auto thread = room->find(threadRootId);
    if (thread != room->end()) {
        if (*thread <= 1)
            room->erase(thread);
        else
            --*thread;
    }
    if (room->isEmpty())
        account->erase(room);
    if (account->isEmpty())
        screens_.erase(account);
}

bool OpenThreadRegistry::isOpen(const QString& roomId, const QString& threadRootId)
{
    if (screens_.value(activeAccount).value(roomId).value(threadRootId) > 0)
        return true;
    const auto account = panes_.constFind(activeAccount);
    if (account == panes_.cend())
        return false;
    const auto pane = account->constFind(roomId);
    return pane != account->cend() && *pane == threadRootId;
}

void OpenThreadRegistry::setPaneThread(const QString& roomId, const std::optional<QString>& threadRootId)
{
    auto& account = panes_[activeAccount];
    if (threadRootId) {
        account.insert(roomId, *threadRootId);
        return;
    }
    account.remove(roomId);
    if (account.isEmpty())
        panes_.remove(activeAccount);
}

void OpenThreadRegistry::resetAccount(const QString& accountId)
{
    screens_.remove(accountId);
    panes_.remove(accountId);
    if (activeAccount == accountId)
        activeAccount.clear();
}

std::vector<TimelineMessage> ThreadReplyNotice::incomingReplies(const std::function<bool(const QString&)>& isOpen,
    const QString& currentUserId, const std::vector<TimelineMessage>& messages,
    const std::vector<TimelineMessage>& previous)
{
    std::vector<TimelineMessage> replies;
    if (previous.empty())
        return replies;
    QSet<QString> seen;
    std::optional<QDateTime> newestSeen;
    for (const TimelineMessage& message : previous) {
        seen.insert(message.eventId);
        if (!newestSeen || message.timestamp > *newestSeen)
            newestSeen = message.timestamp;
    }
    for (const TimelineMessage& message : messages) {
        if (seen.contains(message.eventId) || message.timestamp < *newestSeen)
            continue;
        if (!message.threadRootId || message.threadRootId->isEmpty())
            continue;
        // The user's own replies, from this device or another, announce nothing.
        if (message.isMe || (!currentUserId.isEmpty() && message.senderId == currentUserId))
            continue;
        if (message.isRedacted || message.editedEventId)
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
    QHash<QString, std::size_t> positions;
    auto add = [&](const TimelineMessage& reply) {
        const auto it = positions.constFind(reply.eventId);
        if (it != positions.cend()) {
            merged[*it] = reply;
            return;
        }
        positions.insert(reply.eventId, merged.size());
        merged.push_back(reply);
    };
    if (notice) {
        for (const TimelineMessage& reply : notice->replies_)
            add(reply);
    }
    for (const TimelineMessage& reply : replies)
        add(reply);
    if (merged.empty())
        return std::nullopt;
    return ThreadReplyNotice(std::move(merged));
}

const TimelineMessage& ThreadReplyNotice::latest() const
{
    const TimelineMessage* newest = &replies_.front();
    for (const TimelineMessage& reply : replies_) {
        if (reply.timestamp > newest->timestamp)
            newest = &reply;
    }
    return *newest;
}

QString ThreadReplyNotice::latestRootId() const
{
    return latest().threadRootId.value_or(QString());
}

QString ThreadReplyNotice::label() const
{
    QSet<QString> roots;
    for (const TimelineMessage& reply : replies_)
        roots.insert(reply.threadRootId.value_or(QString()));
    if (roots.size() > 1)
        return u"%1 phản hồi mới trong luồng"_s.arg(replies_.size());
    return latest().senderName + u" vừa trả lời trong một luồng"_s;
}

} // namespace zv
