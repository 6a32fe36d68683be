#pragma once

#include "core/matrix/rooms/timeline_message.h"
#include "core/matrix/threads/thread_summary.h"
#include "platform/state/family.h"
#include "platform/state/provider.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zv {

namespace platform::state {
class ProviderContainer;
}

// One thread of a room as lists show it.
struct ThreadProjection
{
    QString rootEventId;
    // None while the root is not loaded.
    std::optional<TimelineMessage> root;
    // The newest loaded reply.
    std::optional<TimelineMessage> latestReply;
    // The larger of the root's stored reply count and the number of loaded replies.
    int replyCount = 0;
    bool participated = false;
    // A Matrix membership value of the root's sender ("join", "leave", "ban", ...) or "deactivated".
    std::optional<QString> senderMembership;

    QString rootPreview() const;
    // The later of the root's stored newest-reply time and the newest loaded reply's time (the reply's on a tie).
    std::optional<QDateTime> latestAt() const;
    QString latestPreview() const;
    bool isSenderInactive() const;

    // Equal when everything a list shows of the thread is equal.
    bool operator==(const ThreadProjection& other) const;
};

// What the thread providers and operations need of the room service and the client, per room. The running
// application reads the room service; tests put a fake in its place (threadFactsProvider).
class ThreadFacts
{
public:
    virtual ~ThreadFacts();

    // Every thread message of the room that thread pages brought.
    virtual std::vector<TimelineMessage> cachedThreadMessages(const QString& roomId) const = 0;
    // The room's cached main timeline.
    virtual std::vector<TimelineMessage> cachedMessages(const QString& roomId) const = 0;
    virtual QSet<QString> participatedThreadIds(const QString& roomId) const = 0;
    // "deactivated" for a locked account, else the sender's membership value; none when unknown.
    virtual std::optional<QString> senderMembership(const QString& roomId, const QString& senderId) const = 0;
    // The user's own latest read receipt in the thread, as the client holds it.
    virtual std::optional<ThreadReadReceipt> ownThreadReceipt(const QString& roomId,
        const QString& threadRootId) const = 0;
    // The application is in front: receipts may go out and threads may be marked.
    virtual bool isReadSurfaceActive() const = 0;
    // Through the room service's receipt gate; failures are swallowed there.
    virtual QCoro::Task<void> sendThreadReadReceipt(QString eventId, QString roomId, QString threadRootId) = 0;
    // The client's user id; throws MatrixServiceError "Matrix client not initialized" without a client.
    virtual QString clientUserId() const = 0;
    // The Matrix session is signed in.
    virtual bool isLoggedIn() const = 0;
};

class MatrixRoomServiceImpl;
class MatrixSessionAccess;

// The thread facts of a room service (what threadFactsProvider serves); the session answers isLoggedIn (none:
// never logged in).
std::unique_ptr<ThreadFacts> makeRoomServiceThreadFacts(MatrixRoomServiceImpl& service, MatrixSessionAccess* session);

// -- pure derivations (the providers feed them) --

// The room's threads from the cached thread messages followed by the timeline's messages, merged by event id.
std::vector<ThreadProjection> projectThreads(const std::vector<TimelineMessage>& cachedThreadMessages,
    const std::vector<TimelineMessage>& timelineMessages, const QSet<QString>& participatedThreadIds,
    const QString& userId, const std::function<std::optional<QString>(const QString& senderId)>& senderMembership);

// The summaries of the room's threads. openedAt and receipt are asked once per root.
std::vector<ThreadSummary> summarizeThreads(const std::vector<TimelineMessage>& cachedThreadMessages,
    const std::vector<TimelineMessage>& timelineMessages, const std::vector<ThreadProjection>& projections,
    const QString& userId, const std::function<std::optional<QDateTime>(const QString& rootId)>& openedAt,
    const std::function<std::optional<ThreadReadReceipt>(const QString& rootId)>& receipt);

// summarizeThreads over the room's projections alone, when they were made from the same messages (what the
// summaries provider does): the same summaries in the same order, without merging the messages again.
std::vector<ThreadSummary> summarizeProjectedThreads(const std::vector<ThreadProjection>& projections,
    const QString& userId, const std::function<std::optional<QDateTime>(const QString& rootId)>& openedAt,
    const std::function<std::optional<ThreadReadReceipt>(const QString& rootId)>& receipt);

// -- providers (room id) --

// The thread facts of the running room service; null while no room service exists (never creates one).
extern const platform::state::Provider<ThreadFacts*> threadFactsProvider;
extern const platform::state::Family<platform::state::Provider<std::vector<ThreadProjection>>, QString>
    threadProjectionsProvider;
extern const platform::state::Family<platform::state::Provider<std::vector<ThreadSummary>>, QString>
    threadSummariesProvider;
extern const platform::state::Family<platform::state::Provider<int>, QString> unreadThreadCountProvider;

// -- operations --

// Marks the thread opened now (in memory and in the marker store) and sends the thread receipt for the reply
// seen (none: the newest reply of the thread's summary). Nothing while the application is not in front.
QCoro::Task<void> markThreadOpened(platform::state::ProviderContainer& providers, QString roomId,
    QString threadRootId, std::optional<QString> latestReplyEventId = std::nullopt);
// markThreadOpened for the thread a pane shows, its receipt going to the newest reply.
QCoro::Task<void> refreshOpenThreadReceipt(platform::state::ProviderContainer& providers, QString roomId,
    QString threadRootId);
// Marks every unread thread of the room read; how many there were.
QCoro::Task<int> markAllThreadsOpened(platform::state::ProviderContainer& providers, QString roomId);
// Marks every thread of the room read (read or not) from the room service's caches, for callers without
// providers (the room lists' mark-all-read); how many threads.
QCoro::Task<int> markAllRoomThreadsOpenedDirect(ThreadFacts* facts, QString roomId);
// The same over the thread facts of the running room service (0 while none is attached).
QCoro::Task<int> markAllRoomThreadsOpenedDirect(QString roomId);
// The running room service's thread facts, for callers without providers; null detaches them.
void attachThreadFacts(std::shared_ptr<ThreadFacts> facts);

// Forgets the in-memory opened-at markers and which were asked of the store (account switch, sign-out); the
// room service's record of thread receipts sent is reset beside it.
void resetThreadReadStateForAccountSwitch();
// The in-memory opened-at time of the user's thread, none when unknown (tests, diagnostics).
std::optional<QDateTime> threadOpenedAtInMemory(const QString& userId, const QString& threadRootId);
// The clock of the operations (tests move it); null restores the system clock.
void setThreadMarkerClock(std::function<QDateTime()> now);

} // namespace zv
