// The life of the open rooms' timelines: the per-room message streams and their listeners, openings shared by
// every caller under a token that a disposal or an account switch makes stale, leases that keep a timeline
// open, the least-recently-used trim to four, disposal, the first history and key load, older history, and
// what happens when room keys arrive late or a key restore replaced them.
#include "core/matrix/rooms/room_timelines.h"
#include "core/matrix/rooms/detached_work.h"

#include "core/matrix/accounts/matrix_service_error.h"
#include "core/matrix/rooms/message_bodies.h"
#include "core/matrix/sync/local_decrypted_message_store.h"
#include "core/services/keyed_work_queue.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/timeline/timeline.h"

#include <QDebug>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace zv {

namespace {


QCoro::Task<bool> lifecycleNothing()
{
    co_return false;
}

QString lifecycleErrorText(const std::exception& error)
{
    if (const auto* matrixError = dynamic_cast<const MatrixServiceError*>(&error))
        return matrixError->message();
    return QString::fromUtf8(error.what());
}

// The session and sender key of an encrypted event, read from the event as received (a decrypted event
// keeps it as its original).
QString lifecycleEncryptedField(const matrix::Event& event, const char* key)
{
    const nlohmann::json& original = event.original();
    const auto content = original.find("content");
    if (content == original.end() || !content->is_object())
        return {};
    return platform::json::readString(*content, key);
}

bool lifecycleInFlight(MessageStatus status)
{
    return status == MessageStatus::sending || status == MessageStatus::sent;
}

} // namespace

// -- the room's stream and its listeners --

void RoomMessageStream::add(const TimelineMessageList& list)
{
    if (!closed_)
        emit messages(list);
}

void RoomMessageStream::addError(const QString& error)
{
    if (!closed_)
        emit failed(error);
}

void RoomMessageStream::close()
{
    if (closed_)
        return;
    closed_ = true;
    emit closed();
}

TimelineSubscription::TimelineSubscription(RoomTimelines& owner, QString roomId,
    std::shared_ptr<RoomMessageStream> stream)
    : owner_(&owner)
    , roomId_(std::move(roomId))
    , stream_(std::move(stream))
{
    lease_ = owner.retainRoomTimeline(roomId_);
    connect(stream_.get(), &RoomMessageStream::messages, this,
        [this](const TimelineMessageList& list) { deliver(list); });
    connect(stream_.get(), &RoomMessageStream::failed, this,
        [this](const QString& error) { emit failed(roomId_, error); });
    connect(stream_.get(), &RoomMessageStream::closed, this, [this] {
        ended_ = true;
        release();
        emit ended(roomId_);
    });
    TimelineMessageList current = owner.cachedList(roomId_);
    if (!current.empty()) {
        // Delivered from the event loop, so that the caller can connect first; a newer list that comes
        // before it makes it moot.
        QMetaObject::invokeMethod(this, [this, current = std::move(current)] {
            if (!delivered_ && !ended_)
                deliver(current);
        }, Qt::QueuedConnection);
    }
}

TimelineSubscription::~TimelineSubscription()
{
    QObject::disconnect(stream_.get(), nullptr, this, nullptr);
    release();
}

void TimelineSubscription::deliver(const TimelineMessageList& list)
{
    delivered_ = true;
    emit messages(roomId_, list);
}

void TimelineSubscription::release()
{
    if (!lease_)
        return;
    const TimelineTokenPtr token = std::exchange(lease_, nullptr);
    if (owner_)
        owner_->releaseTimelineLease(roomId_, token);
}

std::shared_ptr<RoomMessageStream> RoomTimelines::messageStream(const QString& roomId) const
{
    return streams_.value(roomId);
}

void RoomTimelines::forwardToStream(const QString& roomId, const std::vector<TimelineMessage>& messages)
{
    const auto stream = streams_.value(roomId);
    if (!stream || stream->isClosed())
        return;
    // Every list is published as the room's kept list: its listeners share that one. Only a list kept nowhere
    // (the empty one of a reset) is made anew.
    const MessageList kept = cached_.value(roomId);
    stream->add(kept && kept.get() == &messages ? TimelineMessageList(kept) : TimelineMessageList(messages));
}

std::unique_ptr<TimelineSubscription> RoomTimelines::getTimelineStream(const QString& roomId)
{
    if (!streams_.contains(roomId)) {
        auto stream = std::make_shared<RoomMessageStream>();
        streams_.insert(roomId, stream);
        const auto cached = cached_.constFind(roomId);
        if (cached == cached_.cend() || !*cached || (*cached)->empty()) {
            std::vector<TimelineMessage> restored = restoreMessagesFromSnapshot(roomId);
            if (!restored.empty())
                storeCachedMessages(roomId, std::move(restored));
        }
        // Whoever follows every room through timelineChanged sees the room's list before its timeline is
        // rebuilt as well (the new stream has no listener yet).
        const MessageList seeded = cached_.value(roomId);
        if (seeded && !seeded->empty())
            emit timelineChanged(roomId, *seeded);
        runQuietly(initializeForStream(roomId, stream));
    }
    markTimelineUsed(roomId);
    return std::make_unique<TimelineSubscription>(*this, roomId, streams_.value(roomId));
}

QCoro::Task<void> RoomTimelines::initializeForStream(QString roomId, std::weak_ptr<RoomMessageStream> stream)
{
    QPointer<RoomTimelines> self = this;
    QString error;
    try {
        co_await initializeTimeline(roomId);
    } catch (const std::exception& failure) {
        error = lifecycleErrorText(failure);
    } catch (...) {
        error = u"unknown error"_s;
    }
    if (error.isEmpty() || !self)
        co_return;
    // Only the listeners of the stream this opening was started for hear of its failure.
    const auto started = stream.lock();
    if (started && streams_.value(roomId) == started && !started->isClosed())
        started->addError(error);
}

std::vector<TimelineMessage> RoomTimelines::restoreMessagesFromSnapshotForTest(
    const std::vector<nlohmann::ordered_json>& snapshot, const std::optional<QString>& currentUserId)
{
    static const QRegularExpression serverEventId(u"^\\$[^\\s]+$"_s);
    const QString viewerId = currentUserId.value_or(QString());
    std::vector<TimelineMessage> messages;
    messages.reserve(snapshot.size());
    for (const nlohmann::ordered_json& record : snapshot) {
        if (!record.is_object())
            continue;
        const auto timestamp = record.find("timestamp");
        if (timestamp == record.end() || !timestamp->is_number())
            continue;
        QString id;
        if (const auto eventId = record.find("eventId"); eventId != record.end() && eventId->is_string())
            id = QString::fromStdString(eventId->get<std::string>());
        else if (const auto localId = record.find("id"); localId != record.end() && localId->is_string())
            id = QString::fromStdString(localId->get<std::string>());
        // Local transaction ids never come back: only what the server stored is shown before the timeline.
        if (!serverEventId.match(id).hasMatch())
            continue;
        messages.push_back(messageFromSnapshotRecord(record, viewerId));
    }
    return sortTimelineNewestFirst(std::move(messages));
}

std::vector<TimelineMessage> RoomTimelines::restoreMessagesFromSnapshot(const QString& roomId) const
{
    const QString viewerId = host_.viewerId ? host_.viewerId() : QString();
    return restoreMessagesFromSnapshotForTest(LocalDecryptedMessageStore::instance().getRoomMessagesSnapshot(roomId),
        viewerId);
}

// -- openings --

matrix::Client* RoomTimelines::currentClient() const
{
    return host_.client ? host_.client() : nullptr;
}

bool RoomTimelines::roomKnown(const QString& roomId) const
{
    if (host_.roomKnown)
        return host_.roomKnown(roomId);
    return host_.room && host_.room(roomId) != nullptr;
}

QCoro::Task<matrix::Timeline*> RoomTimelines::getOrCreateTimeline(QString roomId)
{
    markTimelineUsed(roomId);
    if (matrix::Timeline* open = openTimeline(roomId))
        co_return open;
    if (pendingOpens_.contains(roomId)) {
        platform::async::SharedTask<matrix::Timeline*> shared = pendingOpens_.value(roomId).result;
        matrix::Timeline* sharedResult = co_await shared;
        co_return sharedResult;
    }
    TimelineTokenPtr token = openTokens_.value(roomId);
    if (!token) {
        token = std::make_shared<const TimelineToken>();
        openTokens_.insert(roomId, token);
    }
    const TimelineTokenPtr lease = retainRoomTimeline(roomId);
    const quint64 id = nextOpenId_++;
    platform::async::SharedTask<matrix::Timeline*> pending(runOpening(roomId, token, lease, id));
    // An opening that ended at once (no such room) leaves nothing pending.
    if (!pending.isFinished())
        pendingOpens_.insert(roomId, PendingOpen{id, pending});
    matrix::Timeline* result = co_await pending;
    co_return result;
}

QCoro::Task<matrix::Timeline*> RoomTimelines::runOpening(QString roomId, TimelineTokenPtr token,
    TimelineTokenPtr lease, quint64 id)
{
    QPointer<RoomTimelines> self = this;
    std::exception_ptr failure;
    matrix::Timeline* result = nullptr;
    try {
        co_await createTimeline(roomId, token);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return nullptr;
    if (!failure && openTokens_.value(roomId) == token)
        result = openTimeline(roomId);
    const auto pending = pendingOpens_.constFind(roomId);
    if (pending != pendingOpens_.cend() && pending->id == id)
        pendingOpens_.remove(roomId);
    // The creation lease goes right after the result was handed to every caller.
    QTimer::singleShot(0, this, [this, roomId, lease] { releaseTimelineLease(roomId, lease); });
    if (failure)
        std::rethrow_exception(failure);
    co_return result;
}

bool RoomTimelines::isOpeningCurrent(const QString& roomId, const TimelineTokenPtr& token, quint64 generation,
    qint64 sessionGeneration, matrix::Client* client) const
{
    return generation_ == generation && host_.sessionGeneration() == sessionGeneration && currentClient() == client
        && token && openTokens_.value(roomId) == token;
}

bool RoomTimelines::isLoggedInForLifecycle() const
{
    return !host_.isLoggedIn || host_.isLoggedIn();
}

QCoro::Task<void> RoomTimelines::createTimeline(QString roomId, TimelineTokenPtr token)
{
    if (!roomKnown(roomId))
        co_return;
    matrix::Client* client = currentClient();
    if (!client && !host_.openTimeline)
        throw MatrixServiceError(u"Matrix client not initialized"_s);
    const quint64 generation = generation_;
    const qint64 sessionGeneration = host_.sessionGeneration();
    auto tracer = std::make_shared<RoomOpenTracer>();
    roomOpenTracers_.insert(roomId, tracer);
    QPointer<RoomTimelines> self = this;
    std::function<void()> onUpdate = [self, roomId, token, generation, sessionGeneration, client] {
        if (self && self->isOpeningCurrent(roomId, token, generation, sessionGeneration, client))
            self->onTimelineUpdated(roomId);
    };
    std::unique_ptr<matrix::Timeline> opened;
    if (host_.openTimeline)
        opened = co_await host_.openTimeline(roomId, onUpdate);
    else
        opened = co_await client->openTimeline(roomId, onUpdate);
    if (!self || !opened)
        co_return;
    if (!isOpeningCurrent(roomId, token, generation, sessionGeneration, client)) {
        opened->cancelSubscriptions();
        co_return;
    }
    tracer->end(RoomOpenStage::getTimeline);
    std::shared_ptr<matrix::Timeline> timeline(std::move(opened));
    timelines_.insert(roomId, timeline);
    markTimelineUsed(roomId);
    // The new room holds its creation lease: the trim never takes it.
    trimTimelinesLru();
    if (!isLoggedInForLifecycle())
        co_return;
    bindSessionKeyListener(roomId);
    emitTimeline(roomId, true);
    runQuietly(redecryptAfterKeyRestoreIfStale(roomId));
    runQuietly(runInitialLoad(roomId, timeline.get(), sessionGeneration));
}

KeyedWorkQueue& RoomTimelines::initialRoomLoadQueue()
{
    if (!initialLoads_) {
        std::weak_ptr<bool> alive = alive_;
        initialLoads_ = std::make_unique<KeyedWorkQueue>([this, alive](int generation) {
            return !alive.expired() && *alive.lock() && generation == int(host_.sessionGeneration());
        });
    }
    return *initialLoads_;
}

QCoro::Task<void> RoomTimelines::runInitialLoad(QString roomId, matrix::Timeline* timeline, qint64 sessionGeneration)
{
    QPointer<RoomTimelines> self = this;
    std::function<QCoro::Task<bool>()> work = [self, roomId, timeline, sessionGeneration]() -> QCoro::Task<bool> {
        if (!self)
            return lifecycleNothing();
        return self->initialLoadStep(roomId, timeline, sessionGeneration);
    };
    const QString key = u"history:"_s + roomId;
    // The room now has an open timeline: its load goes in the priority lane.
    co_await initialRoomLoadQueue().schedule<bool>(key, std::move(work), int(sessionGeneration), true);
}

int RoomTimelines::countDisplayableMainEvents(const matrix::Timeline& timeline) const
{
    int count = 0;
    for (const matrix::Event& event : timeline.events()) {
        if (event.relationType() == u"m.thread"_s)
            continue;
        if (isDisplayableEvent(event) && ++count >= kEnoughDisplayableEvents)
            break;
    }
    return count;
}

QCoro::Task<bool> RoomTimelines::initialLoadStep(QString roomId, matrix::Timeline* timeline, qint64 sessionGeneration)
{
    QPointer<RoomTimelines> self = this;
    const TimelineTokenPtr token = openTokens_.value(roomId);
    const quint64 generation = generation_;
    matrix::Client* client = currentClient();
    // Kept alive for the load, even when the room is closed meanwhile.
    const std::shared_ptr<matrix::Timeline> kept = timelines_.value(roomId);
    auto isCurrent = [&]() {
        return self && token && kept.get() == timeline && generation_ == generation
            && openTokens_.value(roomId) == token && currentClient() == client
            && host_.sessionGeneration() == sessionGeneration && openTimeline(roomId) == timeline;
    };
    if (!isCurrent())
        co_return false;
    for (int round = 0; round < kMaxInitialHistoryRounds; ++round) {
        if (!kept->canRequestHistory())
            break;
        if (countDisplayableMainEvents(*kept) >= kEnoughDisplayableEvents)
            break;
        QString failure;
        try {
            co_await kept->requestHistory(kInitialHistoryPage);
        } catch (const std::exception& error) {
            failure = lifecycleErrorText(error);
        } catch (...) {
            failure = u"unknown error"_s;
        }
        if (!isCurrent())
            co_return false;
        if (!failure.isEmpty()) {
            qDebug().noquote() << u"⚠️ Error requesting initial history for "_s + roomId + u": "_s + failure;
            break;
        }
    }
    if (!isCurrent())
        co_return false;
    if (const auto tracer = roomOpenTracers_.value(roomId))
        tracer->end(RoomOpenStage::requestHistory);

    std::shared_ptr<TimelineKeyManager> keys;
    if (host_.keyManager)
        keys = host_.keyManager(roomId);
    bool keysLoaded = true;
    if (keys) {
        std::function<QCoro::Task<void>()> loader = [keys, roomId]() { return keys->loadRoomKeys(roomId); };
        try {
            co_await recovery_->loadAutomaticRoomKeysFromBackup(roomId, std::move(loader));
        } catch (...) {
            // A failed key load changes nothing of the opening.
        }
        keysLoaded = isCurrent();
    }
    if (!keysLoaded)
        co_return false;
    initialKeysLoadedAt_.insert(roomId, clock_->now());
    if (const auto tracer = roomOpenTracers_.value(roomId))
        tracer->end(RoomOpenStage::loadKeys);
    emitTimeline(roomId, true);
    co_return true;
}

QCoro::Task<void> RoomTimelines::initializeTimeline(QString roomId)
{
    QPointer<RoomTimelines> self = this;
    matrix::Timeline* timeline = co_await getOrCreateTimeline(roomId);
    if (!self || !timeline)
        co_return;
    if (openTimeline(roomId) != timeline || !streams_.contains(roomId))
        co_return;
    bindSessionKeyListener(roomId);
    emitTimeline(roomId, true);
}

// -- leases, use order, trim and disposal --

void RoomTimelines::markTimelineUsed(const QString& roomId)
{
    recentlyUsed_.removeAll(roomId);
    recentlyUsed_.append(roomId);
}

TimelineTokenPtr RoomTimelines::retainRoomTimeline(const QString& roomId)
{
    auto token = std::make_shared<const TimelineToken>();
    leases_[roomId].append(token);
    markTimelineUsed(roomId);
    return token;
}

void RoomTimelines::releaseTimelineLease(const QString& roomId, const TimelineTokenPtr& token)
{
    const auto it = leases_.find(roomId);
    if (it != leases_.end()) {
        it->removeOne(token);
        if (it->isEmpty())
            leases_.erase(it);
    }
    trimTimelinesLru();
}

int RoomTimelines::leaseCount(const QString& roomId) const
{
    return int(leases_.value(roomId).size());
}

void RoomTimelines::setActiveRoomId(const QString& roomId)
{
    openRoomId_ = roomId;
    markTimelineUsed(roomId);
}

void RoomTimelines::clearActiveRoomId(const QString& roomId)
{
    if (openRoomId_ == roomId)
        openRoomId_.reset();
}

void RoomTimelines::trimTimelinesLru()
{
    // A disposal ends streams whose listeners release leases, which trims again: the outer trim decides.
    if (trimming_ || timelines_.size() <= kMaxOpenTimelines)
        return;
    trimming_ = true;
    QStringList candidates;
    for (const QString& roomId : std::as_const(recentlyUsed_)) {
        if (roomId != openRoomId_ && !leases_.contains(roomId) && timelines_.contains(roomId))
            candidates.append(roomId);
    }
    while (timelines_.size() > kMaxOpenTimelines && !candidates.isEmpty()) {
        const QString roomId = candidates.takeFirst();
        recentlyUsed_.removeAll(roomId);
        disposeTimelineInternal(roomId, true);
    }
    trimming_ = false;
}

void RoomTimelines::disposeTimeline(const QString& roomId)
{
    recentlyUsed_.removeAll(roomId);
    disposeTimelineInternal(roomId, false);
}

void RoomTimelines::disposeTimelineInternal(const QString& roomId, bool fromTrim)
{
    // An opening in progress now ends with none and cancels the timeline it opens.
    openTokens_.remove(roomId);
    pendingOpens_.remove(roomId);
    if (const std::shared_ptr<matrix::Timeline> timeline = timelines_.take(roomId)) {
        try {
            timeline->cancelSubscriptions();
        } catch (const std::exception& error) {
            qDebug().noquote() << u"⚠️ Error cancelling timeline subscriptions for "_s + roomId + u": "_s
                    + lifecycleErrorText(error);
        }
    }
    if (keySubscriptions_.contains(roomId))
        QObject::disconnect(keySubscriptions_.take(roomId));
    if (const auto timer = keyRefreshTimers_.take(roomId))
        timer->cancel();
    manualRefreshTimers_.remove(roomId);
    recovery_->cancelRetryTimer(roomId);
    emission_->cancel(roomId);
    roomOpenTracers_.remove(roomId);
    tracedRooms_.remove(roomId);
    memos_.remove(roomId);
    aggregates_.remove(roomId);
    shownEchoes_.remove(roomId);
    // Last, since its listeners release their leases as their streams end.
    if (const auto stream = streams_.take(roomId))
        stream->close();
    emit timelineDisposed(roomId);

    if (!fromTrim)
        return;
    const MessageList cached = cached_.value(roomId);
    if (!cached || cached->size() <= std::size_t(kMaxSnapshotMessages))
        return;
    // What is still being sent or failed stays with the newest 80, each message once.
    std::vector<TimelineMessage> kept;
    QSet<QString> ids;
    for (const TimelineMessage& message : *cached) {
        if ((message.status == MessageStatus::sending || message.status == MessageStatus::error)
            && !ids.contains(message.id)) {
            ids.insert(message.id);
            kept.push_back(message);
        }
    }
    for (std::size_t i = 0; i < std::size_t(kMaxSnapshotMessages); ++i) {
        const TimelineMessage& message = (*cached)[i];
        if (!ids.contains(message.id)) {
            ids.insert(message.id);
            kept.push_back(message);
        }
    }
    storeCachedMessages(roomId, std::move(kept));
}

void RoomTimelines::dropOpenings()
{
    openTokens_.clear();
    pendingOpens_.clear();
    leases_.clear();
}

void RoomTimelines::resetLifecycle()
{
    dropOpenings();
    initialRoomLoadQueue().cancelPending();
    initialKeysLoadedAt_.clear();
    for (const QMetaObject::Connection& connection : std::as_const(keySubscriptions_))
        QObject::disconnect(connection);
    keySubscriptions_.clear();
    for (const auto& timer : std::as_const(keyRefreshTimers_)) {
        if (timer)
            timer->cancel();
    }
    keyRefreshTimers_.clear();
    manualRefreshTimers_.clear();
    keyRestoreGeneration_ = 0;
    roomRedecryptGenerations_.clear();
    manualKeyRequestThrottle_.clear();
    manualRoomBackupRetryThrottle_.clear();
    trimming_ = false;
}

// -- refreshes and reads --

void RoomTimelines::checkAndRefreshOpenTimelinesFiltered(const std::optional<QSet<QString>>& affectedRoomIds)
{
    for (const QString& roomId : timelines_.keys()) {
        if (!affectedRoomIds || affectedRoomIds->contains(roomId))
            emitTimeline(roomId);
    }
    openWaitingStreams(affectedRoomIds);
}

void RoomTimelines::openWaitingStreams(const std::optional<QSet<QString>>& affectedRoomIds)
{
    // A screen can follow a room before a sync has brought it (a link or a notification opened while the first
    // sync still runs): the opening then found no room and the stream waits. The sync that brings the room
    // opens its timeline.
    QList<std::pair<QString, std::shared_ptr<RoomMessageStream>>> waiting;
    for (auto it = streams_.cbegin(); it != streams_.cend(); ++it) {
        const QString& roomId = it.key();
        if (!it.value() || it.value()->isClosed() || hasOpenTimeline(roomId) || pendingOpens_.contains(roomId))
            continue;
        if (affectedRoomIds && !affectedRoomIds->contains(roomId))
            continue;
        if (roomKnown(roomId))
            waiting.append({roomId, it.value()});
    }
    for (const auto& [roomId, stream] : waiting)
        runQuietly(initializeForStream(roomId, stream));
}

void RoomTimelines::refreshAllTimelines()
{
    qDebug().noquote() << u"🔄 [MatrixRoomService] Refreshing all active timelines after key restoration..."_s;
    for (const QString& roomId : timelines_.keys())
        emitTimeline(roomId);
}

bool RoomTimelines::canRequestHistory(const QString& roomId) const
{
    const matrix::Timeline* timeline = openTimeline(roomId);
    return timeline && timeline->canRequestHistory();
}

QCoro::Task<bool> RoomTimelines::loadMoreMessages(QString roomId)
{
    QPointer<RoomTimelines> self = this;
    const std::shared_ptr<matrix::Timeline> timeline = timelines_.value(roomId);
    if (!timeline || timeline->isRequestingHistory() || !timeline->canRequestHistory())
        co_return false;
    const std::size_t before = timeline->events().size();
    QString failure;
    try {
        for (int round = 0; round < kMaxMoreHistoryRounds; ++round) {
            if (!timeline->canRequestHistory())
                break;
            co_await timeline->requestHistory(kMoreHistoryPage);
            if (!self || timelines_.value(roomId) != timeline)
                co_return false;
            if (countDisplayableMainEvents(*timeline) >= kEnoughDisplayableEvents)
                break;
            if (timeline->events().size() >= before + std::size_t(kMoreHistoryPage))
                break;
        }
    } catch (const std::exception& error) {
        failure = lifecycleErrorText(error);
        qDebug().noquote() << u"⚠️ loadMoreMessages error for "_s + roomId + u": "_s + failure;
        throw;
    }
    emitTimeline(roomId, true);
    co_return true;
}

std::optional<TimelineMessage> RoomTimelines::getMessageById(const QString& roomId, const QString& eventId) const
{
    if (const MessageList cached = cached_.value(roomId)) {
        for (const TimelineMessage& message : *cached) {
            if (message.eventId == eventId)
                return message;
        }
    }
    const matrix::Timeline* timeline = openTimeline(roomId);
    if (!timeline)
        return std::nullopt;
    for (const matrix::Event& event : timeline->events()) {
        if (event.id() != eventId)
            continue;
        if (!isDisplayableEvent(event))
            return std::nullopt;
        return eventToMessage(event, roomId);
    }
    return std::nullopt;
}

int RoomTimelines::compareTimelineOldestFirst(const TimelineMessage& a, const TimelineMessage& b)
{
    const bool aInFlight = lifecycleInFlight(a.status);
    const bool bInFlight = lifecycleInFlight(b.status);
    if (aInFlight != bInFlight)
        return aInFlight ? 1 : -1;
    if (a.timestamp < b.timestamp)
        return -1;
    if (b.timestamp < a.timestamp)
        return 1;
    return 0;
}

// -- key arrival and re-decryption --

bool RoomTimelines::isStuckEvent(const matrix::Event& event)
{
    return hasType(event, "m.room.encrypted") && MessageBodies::eventMessageType(event) == u"m.bad.encrypted"_s;
}

void RoomTimelines::bindSessionKeyListener(const QString& roomId)
{
    if (keySubscriptions_.contains(roomId) || !host_.subscribeRoomKeys)
        return;
    KeyListenerScope scope{openTokens_.value(roomId), generation_, currentClient(), host_.sessionGeneration()};
    QPointer<RoomTimelines> self = this;
    keySubscriptions_.insert(roomId, host_.subscribeRoomKeys(roomId, [self, roomId, scope](const QString& sessionId) {
        if (self)
            runQuietly(self->handleSessionKey(roomId, sessionId, scope));
    }));
}

bool RoomTimelines::isKeyListenerCurrent(const QString& roomId, const KeyListenerScope& scope,
    const matrix::Timeline* timeline) const
{
    return generation_ == scope.generation && scope.token && openTokens_.value(roomId) == scope.token
        && host_.sessionGeneration() == scope.sessionGeneration && currentClient() == scope.client && timeline
        && openTimeline(roomId) == timeline;
}

void RoomTimelines::sessionKeyArrived(const QString& roomId, const QString& sessionId)
{
    recovery_->automaticSessionKeyReceived(roomId, sessionId);
}

QCoro::Task<void> RoomTimelines::handleSessionKey(QString roomId, QString sessionId, KeyListenerScope scope)
{
    QPointer<RoomTimelines> self = this;
    const std::shared_ptr<matrix::Timeline> timeline = timelines_.value(roomId);
    if (!isKeyListenerCurrent(roomId, scope, timeline.get()))
        co_return;
    sessionKeyArrived(roomId, sessionId);
    const std::shared_ptr<RoomServiceClock> clock = clock_;
    co_await ClockDelay{*clock, kKeyArrivalSettle};
    if (!self || !isKeyListenerCurrent(roomId, scope, timeline.get()))
        co_return;
    // What of the session is still undecryptable is decrypted again, in memory only.
    timeline->retryDecryption(sessionId);
    bool changed = false;
    const std::vector<matrix::Event>& events = timeline->events();
    for (std::size_t i = 0; i < events.size(); ++i) {
        const matrix::Event& event = events[i];
        if (lifecycleEncryptedField(event, "session_id") != sessionId || isStuckEvent(event))
            continue;
        const QString eventId = event.id();
        std::optional<QString> cached;
        if (host_.cachedDecryptedBody)
            cached = host_.cachedDecryptedBody(eventId);
        if (cached && !host_.isUndecryptedText(*cached))
            continue;
        if (host_.forgetDecryption)
            host_.forgetDecryption(eventId);
        changed = true;
    }
    if (!changed)
        co_return;
    if (host_.forgetMissingSessionReport)
        host_.forgetMissingSessionReport(roomId + u'|' + sessionId);
    // Arrivals within 300 ms of each other give one rebuild.
    if (const auto previous = keyRefreshTimers_.take(roomId))
        previous->cancel();
    const matrix::Timeline* watched = timeline.get();
    keyRefreshTimers_.insert(roomId, clock->startTimer(kKeyArrivalRefresh, [self, roomId, scope, watched] {
        if (!self || !self->isKeyListenerCurrent(roomId, scope, watched))
            return;
        self->keyRefreshTimers_.remove(roomId);
        if (self->host_.logInfo)
            self->host_.logInfo(u"E2EE"_s, u"Khoá phiên đã về, làm mới tin nhắn liên quan ở "_s + roomId);
        self->emitTimeline(roomId, true);
    }));
}

QCoro::Task<void> RoomTimelines::redecryptStuckEvents(QString roomId)
{
    const std::shared_ptr<matrix::Timeline> timeline = timelines_.value(roomId);
    if (!timeline)
        co_return;
    QStringList stuck;
    for (const matrix::Event& event : timeline->events()) {
        if (isStuckEvent(event))
            stuck.append(event.id());
    }
    if (stuck.isEmpty())
        co_return;
    // Decrypted in memory only: the store keeps what was received.
    timeline->retryDecryption();
    bool changed = false;
    for (const QString& eventId : std::as_const(stuck)) {
        const auto index = timeline->indexOf(eventId);
        if (!index || isStuckEvent(timeline->events()[std::size_t(*index)]))
            continue;
        if (host_.forgetDecryption)
            host_.forgetDecryption(eventId);
        changed = true;
    }
    if (changed)
        emitTimeline(roomId, true);
}

void RoomTimelines::clearUndecryptedCacheForRoom(const QString& roomId)
{
    const MessageList cached = cached_.value(roomId);
    if (!cached || !host_.forgetDecryption)
        return;
    for (const TimelineMessage& message : *cached) {
        if (host_.isUndecryptedText(message.body))
            host_.forgetDecryption(message.eventId);
    }
}

QCoro::Task<void> RoomTimelines::beginAutomaticKeyRestore()
{
    manualKeyRequestThrottle_.clear();
    manualRoomBackupRetryThrottle_.clear();
    co_await recovery_->beginAutomaticKeyRestore();
}

QCoro::Task<void> RoomTimelines::reloadActiveTimelinesAfterKeyRestore()
{
    QPointer<RoomTimelines> self = this;
    ++keyRestoreGeneration_;
    const int generation = keyRestoreGeneration_;
    const QStringList roomIds = recentlyUsedOpenRooms();
    for (const QString& roomId : roomIds) {
        if (!self)
            co_return;
        roomRedecryptGenerations_.insert(roomId, generation);
        co_await reloadTimelineAfterKeyRestore(roomId);
    }
    if (self && host_.logMatrix) {
        host_.logMatrix(u"🔐 Đã áp khoá khôi phục cho %1 phòng đang mở (thế hệ %2). Các phòng còn lại sẽ được giải mã lại khi mở lần đầu."_s
                .arg(roomIds.size())
                .arg(generation));
    }
}

QStringList RoomTimelines::recentlyUsedOpenRooms() const
{
    QStringList roomIds;
    for (const QString& roomId : recentlyUsed_) {
        if (timelines_.contains(roomId))
            roomIds.append(roomId);
    }
    for (auto it = timelines_.cbegin(); it != timelines_.cend(); ++it) {
        if (!roomIds.contains(it.key()))
            roomIds.append(it.key());
    }
    return roomIds;
}

QCoro::Task<void> RoomTimelines::reloadTimelineAfterKeyRestore(QString roomId)
{
    QPointer<RoomTimelines> self = this;
    if (!roomKnown(roomId))
        co_return;
    clearUndecryptedCacheForRoom(roomId);
    disposeTimeline(roomId);
    co_await initializeTimeline(roomId);
    if (!self)
        co_return;
    co_await redecryptStuckEvents(roomId);
    if (self && host_.logMatrix)
        host_.logMatrix(u"🔐 Đã tải lại timeline sau khi khôi phục khóa: "_s + roomId);
}

bool RoomTimelines::needsRedecryptAfterKeyRestore(const QString& roomId) const
{
    if (keyRestoreGeneration_ == 0)
        return false;
    return roomRedecryptGenerations_.value(roomId, -1) < keyRestoreGeneration_;
}

void RoomTimelines::markRedecryptedAfterKeyRestore(const QString& roomId)
{
    roomRedecryptGenerations_.insert(roomId, keyRestoreGeneration_);
}

QCoro::Task<void> RoomTimelines::redecryptAfterKeyRestoreIfStale(QString roomId)
{
    if (!needsRedecryptAfterKeyRestore(roomId))
        co_return;
    markRedecryptedAfterKeyRestore(roomId);
    clearUndecryptedCacheForRoom(roomId);
    co_await redecryptStuckEvents(roomId);
}

QCoro::Task<ManualKeyRequestOutcome> RoomTimelines::requestKeyForMessage(QString roomId, QString eventId)
{
    const matrix::Timeline* timeline = openTimeline(roomId);
    if (!roomKnown(roomId) || !timeline)
        co_return ManualKeyRequestOutcome::unavailable;
    const auto index = timeline->indexOf(eventId);
    if (!index)
        co_return ManualKeyRequestOutcome::unavailable;
    const matrix::Event& event = timeline->events()[std::size_t(*index)];
    const QString sessionId = lifecycleEncryptedField(event, "session_id");
    const QString senderKey = lifecycleEncryptedField(event, "sender_key");
    QString claim = u"event:"_s + roomId + u'|' + eventId;
    if (!sessionId.isEmpty())
        claim = roomId + u'|' + sessionId;
    if (!manualKeyRequestThrottle_.tryClaim(claim)) {
        emitTimeline(roomId, true);
        co_return ManualKeyRequestOutcome::alreadyRequested;
    }
    if (host_.forgetDecryption)
        host_.forgetDecryption(eventId);
    if (!sessionId.isEmpty() && !senderKey.isEmpty() && host_.requestSessionKey) {
        try {
            runQuietly(host_.requestSessionKey(roomId, sessionId, senderKey));
        } catch (...) {
            // A request that could not start is as good as one that failed: the user may ask again later.
        }
    }
    emitTimeline(roomId, true);
    // The message refreshes as soon as a key comes in, without the user asking again.
    auto& timers = manualRefreshTimers_[roomId];
    QPointer<RoomTimelines> self = this;
    for (const int delay : {300, 800, 1800, 3500, 6000, 10000}) {
        timers.push_back(clock_->startTimer(std::chrono::milliseconds(delay), [self, roomId] {
            if (self)
                self->emitTimeline(roomId);
        }));
    }
    co_return ManualKeyRequestOutcome::requested;
}

bool RoomTimelines::claimManualRoomBackupRetry(const QString& roomId)
{
    return manualRoomBackupRetryThrottle_.tryClaim(roomId);
}

bool RoomTimelines::isEventStillUndecrypted(const QString& roomId, const QString& eventId) const
{
    const matrix::Timeline* timeline = openTimeline(roomId);
    if (!timeline)
        return false;
    const auto index = timeline->indexOf(eventId);
    return index && isStuckEvent(timeline->events()[std::size_t(*index)]);
}

} // namespace zv
