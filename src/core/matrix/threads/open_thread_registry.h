#pragma once

#include "core/matrix/rooms/timeline_message.h"

#include <QHash>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace zv {

// The threads open on a thread screen, counted per account, room and thread, and the thread the desktop right pane
// shows per room, so that the chat room screen does not announce replies the user is reading. Every call works
// under activeAccount as it stands at that moment. Process-wide, main thread only.
class OpenThreadRegistry
{
public:
    // The account every call records and answers under; the chat room screen keeps it at the signed-in user id.
    static QString activeAccount;

    static void open(const QString& roomId, const QString& threadRootId);
    static void close(const QString& roomId, const QString& threadRootId);
    // Open on a thread screen, or shown in the room's pane.
    static bool isOpen(const QString& roomId, const QString& threadRootId);
    // None clears the room's pane thread.
    static void setPaneThread(const QString& roomId, const std::optional<QString>& threadRootId);
    // Forgets everything of the account; the active account becomes "" when it was this one.
    static void resetAccount(const QString& accountId);

private:
    static QHash<QString, QHash<QString, QHash<QString, int>>> screens_;
    static QHash<QString, QHash<QString, QString>> panes_;
};

// The thread replies that arrived while a room screen was open and whose thread is not open anywhere: the notice
// the room screen shows. Never empty; merging makes a new one.
class ThreadReplyNotice
{
public:
    // The replies of `messages` new since `previous` (none for a room's first list): not seen before, not older
    // than the newest seen, in a thread not open, from someone else, neither redacted nor an edit.
    static std::vector<TimelineMessage> incomingReplies(const std::function<bool(const QString& rootId)>& isOpen,
        const QString& currentUserId, const std::vector<TimelineMessage>& messages,
        const std::vector<TimelineMessage>& previous);
    // The old notice's replies and the new ones by event id (a later copy replaces the earlier in its place).
    static std::optional<ThreadReplyNotice> merge(const std::optional<ThreadReplyNotice>& notice,
        const std::vector<TimelineMessage>& replies);

    const std::vector<TimelineMessage>& replies() const { return replies_; }
    // "<n> phản hồi mới trong luồng" over several threads, else "<sender> vừa trả lời trong một luồng".
    QString label() const;
    // The newest reply (the first of equal times).
    const TimelineMessage& latest() const;
    QString latestRootId() const;

private:
    explicit ThreadReplyNotice(std::vector<TimelineMessage> replies) : replies_(std::move(replies)) {}
    std::vector<TimelineMessage> replies_;
};

} // namespace zv
