#include "core/matrix/threads/thread_providers.h"

#include "core/matrix/accounts/matrix_service_error.h"
#include "core/matrix/providers/matrix_session_access.h"
#include "core/matrix/providers/matrix_session_providers.h"
#include "core/matrix/providers/room_providers.h"
#include "core/matrix/providers/timeline_notifier.h"
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/rooms/room_read_state.h"
#include "core/matrix/rooms/room_threads.h"
#include "core/matrix/threads/thread_read_markers.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/membership.h"
#include "platform/matrix/model/room.h"
#include "platform/state/provider_container.h"

#include <QHash>

#include <deque>
#include <map>
#include <memory>

using namespace Qt::StringLiterals;

namespace zv {

using platform::state::ProviderContainer;
using platform::state::Ref;

ThreadFacts::~ThreadFacts() = default;

namespace {

// The opened-at markers held in memory, per user and thread root, and the "<user>#<root>" keys already asked of
// the marker store (or set by a local action). They outlive provider entries until the next account reset.
struct ThreadReadMemory
{
    QHash<QString, QHash<QString, QDateTime>> openedMarkers;
    QSet<QString> queriedMarkers;
    std::function<QDateTime()> now;
};

ThreadReadMemory& memory()
{
    static ThreadReadMemory state;
    return state;
}

QDateTime currentTime()
{
    return memory().now ? memory().now() : QDateTime::currentDateTime();
}

QString markerKey(const QString& userId, const QString& rootId)
{
    return userId + u'#' + rootId;
}

// A local action: the in-memory marker takes its time, whatever it held.
void setMarker(const QString& userId, const QString& rootId, const QDateTime& at)
{
    if (userId.isEmpty())
        return;
    memory().openedMarkers[userId].insert(rootId, at);
    memory().queriedMarkers.insert(markerKey(userId, rootId));
}

// The in-memory marker, filled from the store the first time the thread is asked about. A stored time only ever
// moves the in-memory one forward, so it never undoes a newer local open.
std::optional<QDateTime> openedAtFor(const QString& userId, const QString& rootId)
{
    if (userId.isEmpty())
        return std::nullopt;
    ThreadReadMemory& state = memory();
    const QString key = markerKey(userId, rootId);
    if (!state.queriedMarkers.contains(key)) {
        state.queriedMarkers.insert(key);
        if (const auto stored = ThreadReadMarkerStore::instance().getOpenedAt(rootId, userId)) {
            auto& markers = state.openedMarkers[userId];
            const auto held = markers.constFind(rootId);
            if (held == markers.cend() || *stored > *held)
                markers.insert(rootId, *stored);
        }
    }
    const auto users = state.openedMarkers.constFind(userId);
    if (users == state.openedMarkers.cend())
        return std::nullopt;
    const auto it = users->constFind(rootId);
    return it == users->cend() ? std::nullopt : std::optional<QDateTime>(*it);
}

// Messages merged by event id in order of first appearance, as pointers into the lists (and into `combined` for the
// few messages `combine` had to make); the lists must outlive the result.
struct MergedMessages
{
    std::vector<const TimelineMessage*> messages;
    std::deque<TimelineMessage> combined;

    bool empty() const { return messages.empty(); }
};

// Every message is taken.
bool anyMessage(const TimelineMessage&)
{
    return true;
}

// `combine` answers the kept message of a repeated id: none keeps the later one as it is. Only the messages
// `taken` accepts are merged (every copy of an id must be accepted alike).
template <typename Combine, typename Taken = decltype(&anyMessage)>
MergedMessages mergeById(const std::vector<const std::vector<TimelineMessage>*>& lists, Combine combine,
    Taken taken = &anyMessage)
{
    MergedMessages merged;
    size_t total = 0;
    for (const auto* list : lists)
        total += list->size();
    merged.messages.reserve(total);
    QHash<QString, qsizetype> positions;
    positions.reserve(qsizetype(total));
    for (const auto* list : lists) {
        for (const TimelineMessage& message : *list) {
            if (!taken(message))
                continue;
            // One look-up per message: a new id finds 0 and records its position plus one.
            qsizetype& slot = positions[message.eventId];
            if (slot == 0) {
                merged.messages.push_back(&message);
                slot = qsizetype(merged.messages.size());
            } else if (std::optional<TimelineMessage> kept = combine(*merged.messages[slot - 1], message)) {
                merged.combined.push_back(std::move(*kept));
                merged.messages[slot - 1] = &merged.combined.back();
            } else {
                merged.messages[slot - 1] = &message;
            }
        }
    }
    return merged;
}

std::optional<TimelineMessage> laterReplaces(const TimelineMessage&, const TimelineMessage&)
{
    return std::nullopt;
}

// A later copy replaces an earlier one, but keeps the earlier one's thread facts when those count more replies
// (a page of the thread list knows more than a timeline event without its bundled summary).
std::optional<TimelineMessage> laterKeepsLargerThread(const TimelineMessage& earlier, const TimelineMessage& later)
{
    if (earlier.threadReplyCount <= later.threadReplyCount)
        return std::nullopt;
    TimelineMessage kept = later;
    kept.threadReplyCount = earlier.threadReplyCount;
    kept.threadLatestReplyIsMine = earlier.threadLatestReplyIsMine;
    kept.threadLatestReply = earlier.threadLatestReply ? earlier.threadLatestReply : later.threadLatestReply;
    kept.threadLatestReplyAt = earlier.threadLatestReplyAt ? earlier.threadLatestReplyAt : later.threadLatestReplyAt;
    return kept;
}

struct ThreadIndex
{
    QStringList roots;
    QHash<QString, std::vector<const TimelineMessage*>> replies;
    QHash<QString, const TimelineMessage*> byId;
};

ThreadIndex indexThreads(const MergedMessages& merged)
{
    ThreadIndex index;
    QSet<QString> seen;
    auto addRoot = [&](const QString& id) {
        const qsizetype before = seen.size();
        seen.insert(id);
        if (seen.size() != before)
            index.roots.append(id);
    };
    index.byId.reserve(qsizetype(merged.messages.size()));
    seen.reserve(qsizetype(merged.messages.size()) / 2);
    index.replies.reserve(qsizetype(merged.messages.size()) / 2);
    for (const TimelineMessage* entry : merged.messages) {
        const TimelineMessage& message = *entry;
        // The merge left one message per id.
        index.byId.insert(message.eventId, &message);
        if (message.threadReplyCount > 0)
            addRoot(message.eventId);
        if (message.threadRootId && !message.threadRootId->isEmpty()) {
            addRoot(*message.threadRootId);
            index.replies[*message.threadRootId].push_back(&message);
        }
    }
    return index;
}

// The reply with the greatest time stamp; the first of equal ones.
const TimelineMessage* newestOf(const std::vector<const TimelineMessage*>& replies)
{
    const TimelineMessage* newest = nullptr;
    for (const TimelineMessage* reply : replies) {
        if (!newest || reply->timestamp > newest->timestamp)
            newest = reply;
    }
    return newest;
}

int replyCountOf(const TimelineMessage* root, std::size_t loaded)
{
    return std::max(root ? root->threadReplyCount : 0, static_cast<int>(loaded));
}

// The room service's thread facts for the providers.
class RoomServiceThreadFacts final : public ThreadFacts
{
public:
    RoomServiceThreadFacts(MatrixRoomServiceImpl* service, MatrixSessionAccess* session)
        : service_(service), session_(session)
    {
    }

    std::vector<TimelineMessage> cachedThreadMessages(const QString& roomId) const override
    {
        return service_->threads().getCachedThreadMessages(roomId);
    }
    std::vector<TimelineMessage> cachedMessages(const QString& roomId) const override
    {
        RoomTimelines* timelines = service_->roomTimelines();
        return timelines ? timelines->cachedMessages(roomId) : std::vector<TimelineMessage>();
    }
    QSet<QString> participatedThreadIds(const QString& roomId) const override
    {
        return service_->threads().getParticipatedThreadIds(roomId);
    }
    std::optional<QString> senderMembership(const QString& roomId, const QString& senderId) const override
    {
        const auto room = service_->getRoomById(roomId);
        if (service_->senderAccountStatusLabel(room.get(), senderId) == u"Đã khóa"_s)
            return u"deactivated"_s;
        if (!room)
            return std::nullopt;
        const auto member = room->member(senderId);
        if (!member || !member->membership())
            return std::nullopt;
        return matrix::toString(*member->membership());
    }
    std::optional<ThreadReadReceipt> ownThreadReceipt(const QString& roomId, const QString& rootId) const override
    {
        if (!service_->clientOrNull())
            return std::nullopt;
        const auto room = service_->getRoomById(roomId);
        if (!room)
            return std::nullopt;
        const matrix::RoomReceipts receipts = room->receipts();
        const auto thread = receipts.threads.find(rootId);
        if (thread == receipts.threads.end())
            return std::nullopt;
        const auto own = thread->second.latestOwn();
        if (!own)
            return std::nullopt;
        return ThreadReadReceipt{own->eventId, QDateTime::fromMSecsSinceEpoch(own->ts)};
    }
    bool isReadSurfaceActive() const override { return service_->readState().isReadSurfaceActive(); }
    QCoro::Task<void> sendThreadReadReceipt(QString eventId, QString roomId, QString rootId) override
    {
        return service_->readState().sendThreadReadReceipt(std::move(eventId), std::move(roomId), std::move(rootId));
    }
    QString clientUserId() const override { return service_->client().userId(); }
    bool isLoggedIn() const override { return session_ && session_->isLoggedIn(); }

private:
    MatrixRoomServiceImpl* service_;
    MatrixSessionAccess* session_;
};

// The user id of the providers: the session's, else the client's, else "".
QString providerUserId(Ref& ref, ThreadFacts* facts)
{
    if (const auto id = ref.watch(currentUserIdProvider); id && !id->isEmpty())
        return *id;
    if (!facts)
        return {};
    try {
        return facts->clientUserId();
    } catch (const MatrixServiceError&) {
        return {};
    }
}

// The same for the operations, where a room service without a client fails the call.
QString operationUserId(ProviderContainer& providers, ThreadFacts* facts)
{
    if (const auto id = providers.read(currentUserIdProvider); id && !id->isEmpty())
        return *id;
    return facts ? facts->clientUserId() : QString();
}

QCoro::Task<void> sendThreadReceipt(ProviderContainer& providers, ThreadFacts* facts, QString roomId,
    QString rootId, std::optional<QString> replyEventId)
{
    if (!facts)
        co_return;
    if (!replyEventId || replyEventId->isEmpty()) {
        replyEventId.reset();
        for (const ThreadSummary& summary : providers.read(threadSummariesProvider(roomId))) {
            if (summary.rootEventId == rootId) {
                replyEventId = summary.latestReplyEventId;
                break;
            }
        }
    }
    if (replyEventId && !replyEventId->isEmpty())
        co_await facts->sendThreadReadReceipt(*replyEventId, roomId, rootId);
}

void invalidateSummaries(ProviderContainer& providers, const QString& roomId)
{
    providers.invalidate(threadSummariesProvider(roomId));
    providers.invalidate(unreadThreadCountProvider(roomId));
}

} // namespace

QString ThreadProjection::rootPreview() const
{
    return threadMessagePreview(root ? &*root : nullptr, true);
}

std::optional<QDateTime> ThreadProjection::latestAt() const
{
    const std::optional<QDateTime> rootAt = root ? root->threadLatestReplyAt : std::nullopt;
    const std::optional<QDateTime> replyAt = latestReply ? std::optional<QDateTime>(latestReply->timestamp)
                                                         : std::nullopt;
    if (rootAt && replyAt)
        return *rootAt > *replyAt ? rootAt : replyAt;
    return rootAt ? rootAt : replyAt;
}

QString ThreadProjection::latestPreview() const
{
    if (latestReply && latestAt() == latestReply->timestamp)
        return threadMessagePreview(&*latestReply, false);
    if (!root || !root->threadLatestReply)
        return {};
    return boundedThreadPreview(*root->threadLatestReply);
}

namespace {

bool sameShown(const std::optional<TimelineMessage>& a, const std::optional<TimelineMessage>& b)
{
    if (!a || !b)
        return a.has_value() == b.has_value();
    return a->eventId == b->eventId && a->senderId == b->senderId && a->senderName == b->senderName
        && a->senderAvatar == b->senderAvatar && a->body == b->body && a->type == b->type
        && a->timestamp == b->timestamp && a->isMe == b->isMe && a->isRedacted == b->isRedacted
        && a->filename == b->filename && a->status == b->status && a->editedEventId == b->editedEventId
        && a->threadRootId == b->threadRootId && a->threadReplyCount == b->threadReplyCount
        && a->threadLatestReply == b->threadLatestReply && a->threadLatestReplyAt == b->threadLatestReplyAt
        && a->threadLatestReplyIsMine == b->threadLatestReplyIsMine && a->reactions == b->reactions;
}

} // namespace

bool ThreadProjection::operator==(const ThreadProjection& other) const
{
    return rootEventId == other.rootEventId && replyCount == other.replyCount && participated == other.participated
        && senderMembership == other.senderMembership && sameShown(root, other.root)
        && sameShown(latestReply, other.latestReply);
}

bool ThreadProjection::isSenderInactive() const
{
    return senderMembership == u"leave"_s || senderMembership == u"ban"_s || senderMembership == u"deactivated"_s;
}

std::vector<ThreadProjection> projectThreads(const std::vector<TimelineMessage>& cachedThreadMessages,
    const std::vector<TimelineMessage>& timelineMessages, const QSet<QString>& participatedThreadIds,
    const QString& userId, const std::function<std::optional<QString>(const QString& senderId)>& senderMembership)
{
    // Only the ids of thread roots and replies are projected: every copy of those ids is merged as before, and
    // the rest of the room's messages are neither merged nor indexed.
    QSet<QString> threadIds;
    for (const auto* list : {&cachedThreadMessages, &timelineMessages}) {
        for (const TimelineMessage& message : *list) {
            if (message.threadReplyCount > 0)
                threadIds.insert(message.eventId);
            if (message.threadRootId && !message.threadRootId->isEmpty()) {
                threadIds.insert(message.eventId);
                threadIds.insert(*message.threadRootId);
            }
        }
    }
    const MergedMessages merged = mergeById({&cachedThreadMessages, &timelineMessages}, laterKeepsLargerThread,
        [&threadIds](const TimelineMessage& message) { return threadIds.contains(message.eventId); });
    const ThreadIndex index = indexThreads(merged);
    std::vector<ThreadProjection> projections;
    projections.reserve(index.roots.size());
    for (const QString& rootId : index.roots) {
        const TimelineMessage* root = index.byId.value(rootId);
        const std::vector<const TimelineMessage*> replies = index.replies.value(rootId);
        const TimelineMessage* newest = newestOf(replies);
        bool participated = participatedThreadIds.contains(rootId);
        if (!participated && !userId.isEmpty()) {
            participated = root && root->senderId == userId;
            for (const TimelineMessage* reply : replies)
                participated = participated || reply->senderId == userId;
        }
        projections.push_back(ThreadProjection{
            .rootEventId = rootId,
            .root = root ? std::optional<TimelineMessage>(*root) : std::nullopt,
            .latestReply = newest ? std::optional<TimelineMessage>(*newest) : std::nullopt,
            .replyCount = replyCountOf(root, replies.size()),
            .participated = participated,
            .senderMembership = root && senderMembership ? senderMembership(root->senderId) : std::nullopt,
        });
    }
    return projections;
}

namespace {

// The summary of one thread from its root (none while not loaded), its newest loaded reply and its reply count.
ThreadSummary summaryOf(const QString& rootId, const TimelineMessage* root, const TimelineMessage* newest,
    int replyCount, const QString& userId, const std::function<std::optional<QDateTime>(const QString& rootId)>& openedAt,
    const std::function<std::optional<ThreadReadReceipt>(const QString& rootId)>& receipt)
{
    ThreadSummaryInput input{.rootEventId = rootId, .replyCount = replyCount};
    const bool serverKnowsNewer = newest && root && root->threadLatestReplyAt
        && newest->timestamp < *root->threadLatestReplyAt;
    if (!newest || serverKnowsNewer) {
        input.latestReplyAt = root ? root->threadLatestReplyAt : std::nullopt;
        input.latestReplyBody = root ? root->threadLatestReply : std::nullopt;
        input.latestReplyIsMine = root && root->threadLatestReplyIsMine;
    } else {
        input.latestReplyEventId = newest->eventId;
        input.latestReplyAt = newest->timestamp;
        input.latestReplySenderId = newest->senderId;
        input.latestReplySenderName = newest->senderName;
        input.latestReplySenderAvatarUrl = newest->senderAvatar;
        input.latestReplyBody = threadMessagePreview(newest, false);
        input.latestReplyIsMine = newest->isMe || (!userId.isEmpty() && newest->senderId == userId);
    }
    const std::optional<QDateTime> opened = userId.isEmpty() || !openedAt ? std::nullopt : openedAt(rootId);
    const std::optional<ThreadReadReceipt> own = receipt ? receipt(rootId) : std::nullopt;
    return ThreadSummaryFactory::build(input, opened,
        {.receiptAt = own ? std::optional<QDateTime>(own->timestamp) : std::nullopt,
            .receiptEventId = own ? std::optional<QString>(own->eventId) : std::nullopt});
}

} // namespace

std::vector<ThreadSummary> summarizeThreads(const std::vector<TimelineMessage>& cachedThreadMessages,
    const std::vector<TimelineMessage>& timelineMessages, const std::vector<ThreadProjection>& projections,
    const QString& userId, const std::function<std::optional<QDateTime>(const QString& rootId)>& openedAt,
    const std::function<std::optional<ThreadReadReceipt>(const QString& rootId)>& receipt)
{
    std::vector<TimelineMessage> projectedRoots;
    for (const ThreadProjection& projection : projections) {
        if (projection.root)
            projectedRoots.push_back(*projection.root);
    }
    const MergedMessages merged = mergeById({&cachedThreadMessages, &timelineMessages, &projectedRoots}, laterReplaces);
    const ThreadIndex index = indexThreads(merged);

    std::vector<ThreadSummary> summaries;
    summaries.reserve(index.roots.size());
    for (const QString& rootId : index.roots) {
        const TimelineMessage* root = index.byId.value(rootId);
        const std::vector<const TimelineMessage*> replies = index.replies.value(rootId);
        summaries.push_back(summaryOf(rootId, root, newestOf(replies), replyCountOf(root, replies.size()), userId,
            openedAt, receipt));
    }
    return summaries;
}

std::vector<ThreadSummary> summarizeProjectedThreads(const std::vector<ThreadProjection>& projections,
    const QString& userId, const std::function<std::optional<QDateTime>(const QString& rootId)>& openedAt,
    const std::function<std::optional<ThreadReadReceipt>(const QString& rootId)>& receipt)
{
    std::vector<ThreadSummary> summaries;
    summaries.reserve(projections.size());
    for (const ThreadProjection& projection : projections) {
        summaries.push_back(summaryOf(projection.rootEventId, projection.root ? &*projection.root : nullptr,
            projection.latestReply ? &*projection.latestReply : nullptr, projection.replyCount, userId, openedAt,
            receipt));
    }
    return summaries;
}

std::unique_ptr<ThreadFacts> makeRoomServiceThreadFacts(MatrixRoomServiceImpl& service, MatrixSessionAccess* session)
{
    return std::make_unique<RoomServiceThreadFacts>(&service, session);
}

const platform::state::Provider<ThreadFacts*> threadFactsProvider([](Ref& ref) -> ThreadFacts* {
    MatrixSessionAccess* session = ref.watch(matrixServiceProvider);
    auto* service = dynamic_cast<MatrixRoomServiceImpl*>(ref.watch(matrixRoomServiceProvider));
    if (!service)
        return nullptr;
    std::shared_ptr<ThreadFacts> facts = makeRoomServiceThreadFacts(*service, session);
    ref.onDispose([facts] {});
    return facts.get();
});

namespace {

// The notifier's own list, not a copy: the provider reads it only while it builds.
const std::vector<TimelineMessage>& timelineMessagesOf(Ref& ref, const QString& roomId)
{
    return ref.watch(timelineNotifierProvider(roomId)).value().messages;
}

} // namespace

const platform::state::Family<platform::state::Provider<std::vector<ThreadProjection>>, QString>
    threadProjectionsProvider(
        [](Ref& ref, const QString& roomId) {
            ThreadFacts* facts = ref.watch(threadFactsProvider);
            const std::vector<TimelineMessage>& timeline = timelineMessagesOf(ref, roomId);
            const QString userId = providerUserId(ref, facts);
            if (!facts)
                return projectThreads({}, timeline, {}, userId, {});
            return projectThreads(facts->cachedThreadMessages(roomId), timeline,
                facts->participatedThreadIds(roomId), userId,
                [facts, roomId](const QString& sender) { return facts->senderMembership(roomId, sender); });
        },
        {.autoDispose = true});

const platform::state::Family<platform::state::Provider<std::vector<ThreadSummary>>, QString>
    threadSummariesProvider(
        [](Ref& ref, const QString& roomId) {
            ThreadFacts* facts = ref.watch(threadFactsProvider);
            // Receipts arriving with the timeline change read states while the projections stay equal.
            ref.watch(timelineNotifierProvider(roomId));
            // The projections were made from the same cached thread messages and timeline: their roots and newest
            // replies are what a merge of those would give again.
            const std::vector<ThreadProjection>& projections = ref.watch(threadProjectionsProvider(roomId));
            const QString userId = providerUserId(ref, facts);
            return summarizeProjectedThreads(projections, userId,
                [&userId](const QString& rootId) { return openedAtFor(userId, rootId); },
                [facts, &roomId](const QString& rootId) {
                    return facts ? facts->ownThreadReceipt(roomId, rootId) : std::nullopt;
                });
        },
        {.autoDispose = true});

const platform::state::Family<platform::state::Provider<int>, QString> unreadThreadCountProvider(
    [](Ref& ref, const QString& roomId) {
        int unread = 0;
        for (const ThreadSummary& summary : ref.watch(threadSummariesProvider(roomId)))
            unread += summary.readState == ThreadReadState::unread ? 1 : 0;
        return unread;
    },
    {.autoDispose = true});

QCoro::Task<void> markThreadOpened(ProviderContainer& providers, QString roomId, QString threadRootId,
    std::optional<QString> latestReplyEventId)
{
    ThreadFacts* facts = providers.read(threadFactsProvider);
    if (facts && !facts->isReadSurfaceActive())
        co_return;
    const QString userId = operationUserId(providers, facts);
    const QDateTime now = currentTime();
    setMarker(userId, threadRootId, now);
    ThreadReadMarkerStore::instance().markOpened(threadRootId, now, userId);
    co_await sendThreadReceipt(providers, facts, roomId, threadRootId, std::move(latestReplyEventId));
    invalidateSummaries(providers, roomId);
}

QCoro::Task<void> refreshOpenThreadReceipt(ProviderContainer& providers, QString roomId, QString threadRootId)
{
    co_await markThreadOpened(providers, std::move(roomId), std::move(threadRootId), std::nullopt);
}

QCoro::Task<int> markAllThreadsOpened(ProviderContainer& providers, QString roomId)
{
    ThreadFacts* facts = providers.read(threadFactsProvider);
    if (facts && !facts->isReadSurfaceActive())
        co_return 0;
    std::vector<ThreadSummary> unread;
    for (const ThreadSummary& summary : providers.read(threadSummariesProvider(roomId))) {
        if (summary.readState == ThreadReadState::unread)
            unread.push_back(summary);
    }
    if (unread.empty())
        co_return 0;
    const QString userId = operationUserId(providers, facts);
    const QDateTime now = currentTime();
    for (const ThreadSummary& summary : unread) {
        // A reply stamped ahead of the local clock still counts as seen.
        const QDateTime at = summary.latestReplyAt && *summary.latestReplyAt > now ? *summary.latestReplyAt : now;
        setMarker(userId, summary.rootEventId, at);
        ThreadReadMarkerStore::instance().markOpened(summary.rootEventId, at, userId);
        // A thread whose newest reply is not loaded gets the marker only.
        if (facts && summary.latestReplyEventId && !summary.latestReplyEventId->isEmpty())
            co_await facts->sendThreadReadReceipt(*summary.latestReplyEventId, roomId, summary.rootEventId);
    }
    invalidateSummaries(providers, roomId);
    co_return static_cast<int>(unread.size());
}

QCoro::Task<int> markAllRoomThreadsOpenedDirect(ThreadFacts* facts, QString roomId)
{
    if (!facts || !facts->isLoggedIn() || !facts->isReadSurfaceActive())
        co_return 0;
    const QString userId = facts->clientUserId();
    const std::vector<TimelineMessage> cachedThread = facts->cachedThreadMessages(roomId);
    const std::vector<TimelineMessage> cached = facts->cachedMessages(roomId);
    const MergedMessages merged = mergeById({&cachedThread, &cached}, laterReplaces);
    if (merged.empty())
        co_return 0;
    const ThreadIndex index = indexThreads(merged);
    if (index.roots.isEmpty())
        co_return 0;
    const QDateTime now = currentTime();
    for (const QString& rootId : index.roots) {
        const TimelineMessage* newest = newestOf(index.replies.value(rootId));
        std::optional<QDateTime> at = newest ? std::optional<QDateTime>(newest->timestamp) : std::nullopt;
        if (!at) {
            if (const TimelineMessage* root = index.byId.value(rootId))
                at = root->threadLatestReplyAt;
        }
        if (!at || !(*at > now))
            at = now;
        setMarker(userId, rootId, *at);
        ThreadReadMarkerStore::instance().markOpened(rootId, *at, userId);
        if (newest && !newest->eventId.isEmpty()) {
            // Not awaited: the room service's gate and failure handling stand on their own.
            [](ThreadFacts* sender, QString eventId, QString room, QString root) -> QCoro::Task<void> {
                co_await sender->sendThreadReadReceipt(std::move(eventId), std::move(room), std::move(root));
            }(facts, newest->eventId, roomId, rootId);
        }
    }
    co_return static_cast<int>(index.roots.size());
}

namespace {

std::shared_ptr<ThreadFacts>& attachedFacts()
{
    static std::shared_ptr<ThreadFacts> facts;
    return facts;
}

} // namespace

void attachThreadFacts(std::shared_ptr<ThreadFacts> facts)
{
    attachedFacts() = std::move(facts);
}

QCoro::Task<int> markAllRoomThreadsOpenedDirect(QString roomId)
{
    // Held for the whole call, should the room service detach meanwhile.
    const std::shared_ptr<ThreadFacts> facts = attachedFacts();
    co_return co_await markAllRoomThreadsOpenedDirect(facts.get(), std::move(roomId));
}

void resetThreadReadStateForAccountSwitch()
{
    memory().openedMarkers.clear();
    memory().queriedMarkers.clear();
}

std::optional<QDateTime> threadOpenedAtInMemory(const QString& userId, const QString& threadRootId)
{
    const auto users = memory().openedMarkers.constFind(userId);
    if (users == memory().openedMarkers.cend())
        return std::nullopt;
    const auto it = users->constFind(threadRootId);
    return it == users->cend() ? std::nullopt : std::optional<QDateTime>(*it);
}

void setThreadMarkerClock(std::function<QDateTime()> now)
{
    memory().now = std::move(now);
}

} // namespace zv
