#pragma once

#include "core/l10n/l10n.h"
#include "core/matrix/providers/timeline_notifier.h"
#include "core/matrix/rooms/room_read_state.h"
#include "core/matrix/threads/thread_summary.h"
#include "core/preferences/chat_preferences.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace zv {

// One room's timeline as the message list follows it: the current state and a signal after each change.
class ChatTimelineFeed : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual const TimelineState& state() const = 0;
    // Follows the room's timeline afresh (the "Thử lại" of the error view).
    virtual void refresh() = 0;

signals:
    void changed();
};

// What the message list needs of the room service, the session and the preferences. The application
// connects it to the one room service of the process (which may not exist yet); widget tests give a fake.
class ChatMessageListAccess
{
public:
    virtual ~ChatMessageListAccess() = default;

    // The room's timeline, followed for as long as the feed lives.
    virtual std::unique_ptr<ChatTimelineFeed> watchTimeline(const QString& roomId) = 0;
    // Whether the process-wide room service exists; read marking and paging are skipped without it.
    virtual bool roomServiceExists() const = 0;
    // Loads one more page of older history; true when it did and more may follow. May throw.
    virtual QCoro::Task<bool> loadMoreMessages(QString roomId) = 0;
    // The room service's markAsRead with these options (not awaited by the list).
    virtual void markAsRead(const QString& roomId, const MarkAsReadOptions& options) = 0;
    // Readers per event id of the given messages (the room service's compact receipts).
    virtual std::map<QString, QList<ReadReceiptInfo>> readReceipts(const QString& roomId,
        const std::vector<const TimelineMessage*>& messages) = 0;
    // The signed-in user id, "" when none.
    virtual QString signedInUserId() const = 0;
    // The Matrix service's sign-in generation: a change means an account switch or a sign-out.
    virtual quint64 sessionGeneration() const = 0;
    // The current chat preferences of the signed-in account.
    virtual ChatPreferences chatPreferences() const = 0;
    // The language of the active text catalogue.
    virtual L10n::Language language() const = 0;
    // The string list stored under a preference key; empty when absent or unreadable.
    virtual QStringList preferenceStringList(const QString& key) const = 0;
    // Whether that thread is open on a thread screen or in the workspace pane for the current account.
    virtual bool isThreadOpen(const QString& roomId, const QString& threadRootId) const = 0;
    // The summaries of the room's threads (counts, newest reply, read state) for the bars under their roots;
    // empty while none are known, and then each bar reads its root's own counts.
    virtual std::vector<ThreadSummary> threadSummaries(const QString& /*roomId*/) { return {}; }
    // Calls `onChange` whenever the room's thread summaries change (a reply arrived, a thread was read), until
    // `context` is destroyed.
    virtual void watchThreadSummaries(const QString& /*roomId*/, QObject* /*context*/, std::function<void()> /*onChange*/)
    {
    }
};

} // namespace zv
