#include "core/matrix/rooms/room_threads.h"

#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/rooms/message_send_exception.h"
#include "core/matrix/rooms/room_media_sends.h"
#include "core/matrix/rooms/room_sends.h"
#include "core/matrix/rooms/room_timelines.h"
#include "core/matrix/rooms/run_bounded_parallel.h"
#include "core/matrix/session/matrix_service.h"
#include "core/services/app_log_service.h"
#include "platform/matrix/api/event_api.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/room.h"
#include "platform/matrix/model/room_list.h"
#include "platform/matrix/store/event_store.h"
#include "platform/matrix/store/matrix_store.h"
#include "platform/matrix/timeline/event_sender.h"

#include <QDebug>
#include <QElapsedTimer>

#include <algorithm>
#include <numeric>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

const QString kEncryptedType = u"m.room.encrypted"_s;

QString pagingKey(const QString& roomId, const QString& threadRootId)
{
    return roomId + u'|' + threadRootId;
}

// The server's thread summary of a root: unsigned -> m.relations -> m.thread, each step only when it is an
// object.
const nlohmann::json* threadSummaryOf(const nlohmann::json& root)
{
    const nlohmann::json* node = &root;
    for (const char* key : {"unsigned", "m.relations", "m.thread"}) {
        if (!node->is_object())
            return nullptr;
        const auto found = node->find(key);
        if (found == node->end() || !found->is_object())
            return nullptr;
        node = &*found;
    }
    return node;
}

QString eventIdOf(const nlohmann::json& event)
{
    if (!event.is_object())
        return {};
    const auto id = event.find("event_id");
    if (id == event.end() || !id->is_string())
        return {};
    return QString::fromStdString(id->get<std::string>());
}

QString errorText(const std::exception_ptr& error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return u"unknown"_s;
}

// The timeline order key of a message: in flight (sending or sent) after the rest, then by time. The time is
// its event's origin_server_ts, which the message's local time was made from (reading a local time back costs
// a time-zone lookup).
std::pair<bool, qint64> timelineOrderKey(const TimelineMessage& message, qint64 originServerTs)
{
    const bool inFlight = message.status == MessageStatus::sending || message.status == MessageStatus::sent;
    return {inFlight, originServerTs};
}

} // namespace

// What the roots of one thread-list page brought, before it is merged into the caches.
struct RoomThreads::PageAccumulator
{
    QHash<QString, TimelineMessage> messages;
    QSet<QString> participated;
    std::vector<nlohmann::json> toKeep;
};

RoomThreads::RoomThreads(MatrixRoomServiceImpl& service)
    : service_(service)
{
}

RoomThreads::~RoomThreads()
{
    *alive_ = false;
}

// -- session --

RoomThreads::Scope RoomThreads::captureScope() const
{
    Scope scope;
    scope.client = &service_.client();
    scope.clientAlive = scope.client;
    scope.sessionGeneration = service_.matrix().sessionGeneration();
    scope.roomGeneration = service_.generation();
    return scope;
}

bool RoomThreads::isCurrent(const Scope& scope) const
{
    if (service_.generation() != scope.roomGeneration)
        return false;
    if (service_.matrix().sessionGeneration() != scope.sessionGeneration)
        return false;
    if (scope.clientAlive.isNull())
        return false;
    return service_.clientOrNull() == scope.client;
}

// -- hydration --

std::optional<matrix::Event> RoomThreads::hydrateThreadEvent(const Scope& scope, const QString& roomId,
    const nlohmann::json& serverEvent, std::vector<nlohmann::json>& toKeep) const
{
    return hydrateThreadEvents(scope, roomId, {&serverEvent}, toKeep).front();
}

std::vector<std::optional<matrix::Event>> RoomThreads::hydrateThreadEvents(const Scope& scope, const QString& roomId,
    const std::vector<const nlohmann::json*>& serverEvents, std::vector<nlohmann::json>& toKeep) const
{
    std::vector<std::optional<matrix::Event>> hydrated(serverEvents.size());
    if (!isCurrent(scope))
        return hydrated;
    matrix::Client& client = *scope.client;
    const matrix::EventStore& store = client.store().events();
    // The store first, for every event: a stored event needs no copy of its own.
    std::vector<matrix::Event> events;
    std::vector<std::size_t> places;
    std::vector<bool> stored;
    events.reserve(serverEvents.size());
    for (std::size_t i = 0; i < serverEvents.size(); ++i) {
        const QString eventId = eventIdOf(*serverEvents[i]);
        if (eventId.isEmpty())
            continue;
        if (const auto copy = store.event(roomId, eventId)) {
            events.push_back(matrix::Event::fromStored(*copy));
            stored.push_back(true);
        } else {
            events.emplace_back(*serverEvents[i], matrix::Event::Status::Synced, roomId);
            stored.push_back(false);
        }
        places.push_back(i);
    }
    // Then every encrypted one decrypted in memory, in one batch (the session's messages opened side by side).
    if (const std::shared_ptr<matrix::RoomContext> context = client.rooms().context())
        events = context->readable(std::move(events));
    for (std::size_t k = 0; k < events.size(); ++k) {
        // Only the server's copy is kept (for an encrypted event, its ciphertext): the clear text stays in memory.
        if (!stored[k] && events[k].type() != kEncryptedType)
            toKeep.push_back(*serverEvents[places[k]]);
        hydrated[places[k]] = std::move(events[k]);
    }
    return hydrated;
}

void RoomThreads::keepServerCopies(const Scope& scope, const QString& roomId,
    const std::vector<nlohmann::json>& copies) const
{
    if (copies.empty() || !isCurrent(scope))
        return;
    try {
        scope.client->store().events().storeDetachedEvents(roomId, copies);
    } catch (const std::exception& error) {
        qDebug().noquote() << u"⚠️ Keeping thread events failed: "_s + QString::fromUtf8(error.what());
    }
}

TimelineMessage RoomThreads::messageOf(const matrix::Event& event, const QString& roomId) const
{
    TimelineMessage message = service_.timelines().eventToMessage(event, roomId);
    if (event.type() == kEncryptedType)
        message.type = MessageType::encrypted;
    return message;
}

// -- thread list --

QCoro::Task<MatrixThreadsPage> RoomThreads::fetchRoomThreadProjectionPage(QString roomId,
    std::optional<QString> from, bool participatedOnly)
{
    matrix::Client& client = service_.client();
    const qint64 session = service_.matrix().sessionGeneration();
    const QChar separator(0x1f);
    QString key = QString::number(reinterpret_cast<quintptr>(&client)) + separator + QString::number(session)
        + separator + QString::number(service_.generation()) + separator + roomId + separator;
    if (from)
        key += u"from:"_s + *from;
    key += separator + QString::number(kThreadPageSize) + separator + QString::number(int(participatedOnly));

    if (threadPageRequests_.contains(key)) {
        platform::async::SharedTask<MatrixThreadsPage> shared = threadPageRequests_.value(key).result;
        MatrixThreadsPage page = co_await shared;
        co_return page;
    }
    const quint64 id = nextPageRequest_++;
    platform::async::SharedTask<MatrixThreadsPage> request(runPageRequest(roomId, from, participatedOnly, key, id));
    if (!request.isFinished())
        threadPageRequests_.insert(key, PageRequest{id, request});
    MatrixThreadsPage page = co_await request;
    co_return page;
}

QCoro::Task<MatrixThreadsPage> RoomThreads::runPageRequest(QString roomId, std::optional<QString> from,
    bool participatedOnly, QString key, quint64 id)
{
    const std::shared_ptr<bool> alive = alive_;
    std::exception_ptr failure;
    MatrixThreadsPage page;
    try {
        auto loading = loadThreadsPage(roomId, from, participatedOnly);
        page = co_await std::move(loading);
    } catch (...) {
        failure = std::current_exception();
    }
    if (*alive) {
        const auto pending = threadPageRequests_.constFind(key);
        if (pending != threadPageRequests_.cend() && pending->id == id)
            threadPageRequests_.remove(key);
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return page;
}

QCoro::Task<MatrixThreadsPage> RoomThreads::loadThreadsPage(QString roomId, std::optional<QString> from,
    bool participatedOnly)
{
    const Scope scope = captureScope();
    const std::shared_ptr<bool> alive = alive_;
    if (!isCurrent(scope) || !service_.getRoomById(roomId))
        co_return MatrixThreadsPage();
    const std::shared_ptr<matrix::Api> api = scope.client->sharedApi();
    matrix::ThreadInclude include = matrix::ThreadInclude::All;
    if (participatedOnly)
        include = matrix::ThreadInclude::Participated;
    auto requesting = matrix::getThreads(*api, roomId, include, kThreadPageSize, from);
    matrix::ThreadsPage answer = co_await std::move(requesting);
    if (!*alive || !isCurrent(scope))
        co_return MatrixThreadsPage();

    auto accumulated = std::make_shared<PageAccumulator>();
    std::function<QCoro::Task<std::optional<bool>>(const nlohmann::json&)> project =
        [this, scope, roomId, participatedOnly, accumulated](const nlohmann::json& root) {
            return projectRoot(scope, roomId, root, participatedOnly, accumulated);
        };
    auto projecting = runBoundedParallel<nlohmann::json, bool>(answer.chunk, std::move(project));
    co_await std::move(projecting);
    if (!*alive || !isCurrent(scope))
        co_return MatrixThreadsPage();

    keepServerCopies(scope, roomId, accumulated->toKeep);
    QHash<QString, TimelineMessage>& roomMessages = roomThreadMessages_[roomId];
    for (auto it = accumulated->messages.cbegin(); it != accumulated->messages.cend(); ++it)
        roomMessages.insert(it.key(), it.value());
    participatedThreadIds_[roomId].unite(accumulated->participated);
    for (const nlohmann::json& root : answer.chunk) {
        const QString rootId = eventIdOf(root);
        const auto message = accumulated->messages.constFind(rootId);
        if (!rootId.isEmpty() && message != accumulated->messages.cend())
            threadRootCache_.insert(rootId, message.value());
    }
    service_.timelines().emitTimeline(roomId, true);

    MatrixThreadsPage page;
    page.threads = std::move(answer.chunk);
    if (answer.nextBatch && answer.nextBatch != from && !page.threads.empty())
        page.nextBatch = answer.nextBatch;
    co_return page;
}

QCoro::Task<std::optional<bool>> RoomThreads::projectRoot(Scope scope, QString roomId, nlohmann::json root,
    bool participatedOnly, std::shared_ptr<PageAccumulator> page)
{
    const std::optional<matrix::Event> hydrated = hydrateThreadEvent(scope, roomId, root, page->toKeep);
    if (!hydrated || !isCurrent(scope))
        co_return std::nullopt;
    const QString rootId = hydrated->id();
    std::optional<int> count;
    if (const nlohmann::json* summary = threadSummaryOf(root)) {
        const auto participated = summary->find("current_user_participated");
        if (participatedOnly
            || (participated != summary->end() && participated->is_boolean() && participated->get<bool>()))
            page->participated.insert(rootId);
        const auto latest = summary->find("latest_event");
        if (latest != summary->end() && latest->is_object()) {
            const std::optional<matrix::Event> reply = hydrateThreadEvent(scope, roomId, *latest, page->toKeep);
            if (!isCurrent(scope))
                co_return std::nullopt;
            if (reply && service_.timelines().isDisplayableEvent(*reply)) {
                TimelineMessage message = messageOf(*reply, roomId);
                message.threadRootId = rootId;
                page->messages.insert(message.eventId, std::move(message));
            }
        }
        const auto replies = summary->find("count");
        if (replies != summary->end() && replies->is_number())
            count = static_cast<int>(replies->get<double>());
    }
    TimelineMessage message = messageOf(*hydrated, roomId);
    if (count)
        message.threadReplyCount = *count;
    if (!isCurrent(scope))
        co_return std::nullopt;
    page->messages.insert(rootId, std::move(message));
    co_return true;
}

// -- replies --

QCoro::Task<bool> RoomThreads::fetchThreadRepliesPage(QString roomId, QString threadRootId, bool loadMore)
{
    if (!service_.isLoggedIn() || !service_.getRoomById(roomId))
        co_return false;
    std::exception_ptr failure;
    try {
        auto loading = loadReplies(roomId, threadRootId, loadMore);
        const bool loaded = co_await std::move(loading);
        co_return loaded;
    } catch (...) {
        failure = std::current_exception();
    }
    qDebug().noquote() << u"⚠️ fetchThreadReplies lỗi cho luồng "_s + threadRootId + u": "_s + errorText(failure);
    co_return false;
}

QCoro::Task<bool> RoomThreads::loadReplies(QString roomId, QString threadRootId, bool loadMore)
{
    const Scope scope = captureScope();
    const std::shared_ptr<bool> alive = alive_;
    QElapsedTimer watch;
    watch.start();
    const QString key = pagingKey(roomId, threadRootId);
    std::optional<QString> from;
    if (loadMore) {
        const auto stored = threadReplyNextBatch_.constFind(key);
        if (stored == threadReplyNextBatch_.cend() || !stored.value())
            co_return false;
        from = stored.value();
    }
    QSet<QString> used;
    if (loadMore)
        used = threadReplyUsedTokens_.value(key);

    const std::shared_ptr<matrix::Api> api = scope.client->sharedApi();
    matrix::RelationsQuery query;
    query.relType = u"m.thread"_s;
    query.from = from;
    query.limit = kReplyPageSize;
    query.dir = matrix::Direction::Backward;
    auto requesting = matrix::getRelations(*api, roomId, threadRootId, query);
    matrix::RelationsPage relations = co_await std::move(requesting);
    if (!*alive || !isCurrent(scope))
        co_return false;
    const qint64 relationsMs = watch.elapsed();

    if (from)
        used.insert(*from);
    std::optional<QString> next;
    if (!relations.chunk.empty() && relations.nextBatch && relations.nextBatch != from
        && !used.contains(*relations.nextBatch))
        next = relations.nextBatch;

    // The root, read again on every page; a failure leaves it unloaded and the replies still count.
    std::vector<nlohmann::json> toKeep;
    std::optional<TimelineMessage> root;
    bool rootFailed = false;
    try {
        auto fetching = matrix::getEvent(*api, roomId, threadRootId);
        const nlohmann::json rootJson = co_await std::move(fetching);
        if (!*alive || !isCurrent(scope))
            co_return false;
        const std::optional<matrix::Event> hydrated = hydrateThreadEvent(scope, roomId, rootJson, toKeep);
        if (hydrated)
            root = messageOf(*hydrated, roomId);
        else
            rootFailed = true;
    } catch (...) {
        rootFailed = true;
    }
    if (!*alive || !isCurrent(scope))
        co_return false;
    const auto roomMessages = roomThreadMessages_.constFind(roomId);
    if (root && roomMessages != roomThreadMessages_.cend()) {
        const auto known = roomMessages->constFind(threadRootId);
        if (known != roomMessages->cend()) {
            root->threadReplyCount = known->threadReplyCount;
            root->threadLatestReply = known->threadLatestReply;
            root->threadLatestReplyAt = known->threadLatestReplyAt;
            root->threadLatestReplyIsMine = known->threadLatestReplyIsMine;
        }
    }

    std::vector<const nlohmann::json*> chunk;
    chunk.reserve(relations.chunk.size());
    for (const nlohmann::json& event : relations.chunk)
        chunk.push_back(&event);
    const std::vector<std::optional<matrix::Event>> events = hydrateThreadEvents(scope, roomId, chunk, toKeep);
    if (!*alive || !isCurrent(scope))
        co_return false;

    keepServerCopies(scope, roomId, toKeep);
    threadReplyUsedTokens_.insert(key, used);
    threadReplyNextBatch_.insert(key, next);
    if (rootFailed)
        threadRootFetchFailures_.insert(key);
    else
        threadRootFetchFailures_.remove(key);
    if (root) {
        threadRootCache_.insert(threadRootId, *root);
        roomThreadMessages_[roomId].insert(threadRootId, *root);
    }
    std::vector<std::pair<TimelineMessage, qint64>> replies;
    replies.reserve(events.size());
    for (const auto& event : events) {
        if (event && service_.timelines().isDisplayableEvent(*event))
            replies.emplace_back(messageOf(*event, roomId), event->originServerTs());
    }
    const auto shown = static_cast<qint64>(replies.size());
    if (!replies.empty())
        mergeReplies(roomId, threadRootId, std::move(replies));

    const bool loaded = root.has_value() || shown > 0;
    if (loaded) {
        qDebug().noquote() << u"🧵 Đã nạp "_s + QString::number(shown) + u" phản hồi từ máy chủ cho luồng "_s
                + threadRootId;
        service_.timelines().emitTimeline(roomId, true);
    }
    const qint64 totalMs = watch.elapsed();
    AppLogService::info(u"Mở luồng "_s + threadRootId + u": relations "_s + QString::number(relationsMs)
            + u"ms → nạp "_s + QString::number(shown) + u" phản hồi "_s + QString::number(totalMs - relationsMs)
            + u"ms | TỔNG "_s + QString::number(totalMs) + u"ms"_s,
        u"THREAD"_s);
    co_return loaded;
}

void RoomThreads::mergeReplies(const QString& roomId, const QString& threadRootId,
    std::vector<std::pair<TimelineMessage, qint64>> replies)
{
    ThreadReplies thread = threadReplyCache_.take(threadRootId);
    QHash<QString, TimelineMessage>& roomMessages = roomThreadMessages_[roomId];
    // Where each known reply stands; built only when a reply comes again.
    std::optional<QHash<QString, std::size_t>> positions;
    for (auto& [reply, originServerTs] : replies) {
        const auto key = timelineOrderKey(reply, originServerTs);
        roomMessages.insert(reply.eventId, reply);
        if (!thread.ids.contains(reply.eventId)) {
            thread.ids.insert(reply.eventId);
            thread.keys.push_back(key);
            thread.messages.push_back(std::move(reply));
            continue;
        }
        if (!positions) {
            positions.emplace();
            positions->reserve(qsizetype(thread.messages.size()));
            for (std::size_t i = 0; i < thread.messages.size(); ++i)
                positions->insert(thread.messages[i].eventId, i);
        }
        const std::size_t at = positions->value(reply.eventId);
        thread.keys[at] = key;
        thread.messages[at] = std::move(reply);
    }
    // The order of compareTimelineOldestFirst, ties keeping their place.
    if (!std::is_sorted(thread.keys.begin(), thread.keys.end())) {
        std::vector<std::size_t> order(thread.messages.size());
        std::iota(order.begin(), order.end(), std::size_t(0));
        std::stable_sort(order.begin(), order.end(),
            [&thread](std::size_t a, std::size_t b) { return thread.keys[a] < thread.keys[b]; });
        std::vector<TimelineMessage> messages;
        std::vector<std::pair<bool, qint64>> keys;
        messages.reserve(order.size());
        keys.reserve(order.size());
        for (const std::size_t index : order) {
            messages.push_back(std::move(thread.messages[index]));
            keys.push_back(thread.keys[index]);
        }
        thread.messages = std::move(messages);
        thread.keys = std::move(keys);
    }
    // The room's map holds the whole list again after its timeline was closed.
    for (const TimelineMessage& message : thread.messages) {
        if (!roomMessages.contains(message.eventId))
            roomMessages.insert(message.eventId, message);
    }
    threadReplyCache_[threadRootId] = std::move(thread);
}

// -- what the pages left --

std::vector<TimelineMessage> RoomThreads::getThreadReplies(const QString& threadRootId) const
{
    const auto thread = threadReplyCache_.constFind(threadRootId);
    if (thread == threadReplyCache_.cend())
        return {};
    return thread->messages;
}

std::optional<TimelineMessage> RoomThreads::getThreadRoot(const QString& threadRootId) const
{
    const auto found = threadRootCache_.constFind(threadRootId);
    if (found == threadRootCache_.cend())
        return std::nullopt;
    return found.value();
}

std::optional<QString> RoomThreads::getThreadRepliesNextBatch(const QString& roomId, const QString& threadRootId) const
{
    return threadReplyNextBatch_.value(pagingKey(roomId, threadRootId));
}

bool RoomThreads::hasThreadRootFetchFailure(const QString& roomId, const QString& threadRootId) const
{
    return threadRootFetchFailures_.contains(pagingKey(roomId, threadRootId));
}

QSet<QString> RoomThreads::getParticipatedThreadIds(const QString& roomId) const
{
    return participatedThreadIds_.value(roomId);
}

std::vector<TimelineMessage> RoomThreads::getCachedThreadMessages(const QString& roomId) const
{
    std::vector<TimelineMessage> messages;
    const auto room = roomThreadMessages_.constFind(roomId);
    if (room == roomThreadMessages_.cend())
        return messages;
    messages.reserve(std::size_t(room->size()));
    for (const TimelineMessage& message : *room)
        messages.push_back(message);
    return messages;
}

// -- sends --

nlohmann::ordered_json RoomThreads::threadRelation(const QString& threadRootId, const std::optional<QString>& replyTo)
{
    const bool fallsBack = !replyTo || replyTo->isEmpty() || *replyTo == threadRootId;
    QString target = threadRootId;
    if (!fallsBack)
        target = *replyTo;
    nlohmann::ordered_json relation = nlohmann::ordered_json::object();
    relation["rel_type"] = "m.thread";
    relation["event_id"] = threadRootId.toStdString();
    relation["is_falling_back"] = fallsBack;
    relation["m.in_reply_to"] = nlohmann::ordered_json{{"event_id", target.toStdString()}};
    return relation;
}

QCoro::Task<QString> RoomThreads::sendThreadReply(QString roomId, QString threadRootId, QString text,
    std::optional<QString> replyTo, std::function<void()> onEcho)
{
    service_.ensureDirectPeerIsActive(roomId);
    const auto room = service_.getRoomById(roomId);
    if (!room)
        throw MessageSendException::roomNotFoundShort();
    const std::shared_ptr<bool> alive = alive_;
    std::shared_ptr<matrix::Room> target = room;
    if (replyTo && !replyTo->isEmpty()) {
        QString replyId = *replyTo;
        auto checking = service_.sends().validateReply(target, replyId);
        co_await std::move(checking);
        if (!*alive)
            throw MessageSendException::sendTimeout();
    }
    std::exception_ptr failure;
    try {
        nlohmann::ordered_json extra = nlohmann::ordered_json::object();
        extra["m.relates_to"] = threadRelation(threadRootId, replyTo);
        nlohmann::ordered_json content = service_.sends().buildTextContent(*room, text).toEventContent(extra);
        auto sending = service_.sends().sendEventWithEchoFirst(target, std::move(content), std::move(onEcho));
        const std::optional<QString> eventId = co_await std::move(sending);
        const QString id = requireSentEvent(eventId);
        QString answered = threadRootId;
        if (replyTo && !replyTo->isEmpty())
            answered = *replyTo;
        qInfo().noquote() << u"✅ Sent thread reply to "_s + threadRootId + u" (in_reply_to: "_s + answered + u"): "_s
                + id;
        co_return id;
    } catch (const MessageSendException&) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (*alive)
        service_.timelines().emitTimeline(roomId, true);
    throw MessageSendException(describeSendFailure(failure), std::nullopt, failure);
}

QCoro::Task<QString> RoomThreads::sendThreadImage(QByteArray bytes, std::optional<QString> caption, QString fileName,
    QString roomId, QString threadRootId, std::optional<QString> mimeType)
{
    const QString kind = mimeType.value_or(QString()).trimmed().toLower();
    matrix::FileMessage file;
    file.data = std::move(bytes);
    file.fileName = std::move(fileName);
    file.mimeType = mimeType.value_or(QString());
    if (kind.startsWith(u"video/"_s)) {
        file.kind = matrix::FileMessage::Kind::Video;
    } else if (kind.startsWith(u"audio/"_s)) {
        file.kind = matrix::FileMessage::Kind::Audio;
    } else if (kind.isEmpty() || kind.startsWith(u"image/"_s)) {
        file.kind = matrix::FileMessage::Kind::Image;
        if (!mimeType)
            file.mimeType = u"image/png"_s;
    } else {
        file.kind = matrix::FileMessage::Kind::File;
    }
    nlohmann::ordered_json extra = nlohmann::ordered_json::object();
    if (caption && !caption->isEmpty())
        extra["body"] = caption->toStdString();
    extra["m.relates_to"] = threadRelation(threadRootId, std::nullopt);
    auto sending = service_.media().sendMedia(std::move(roomId), std::move(file), std::move(extra),
        u"✅ Sent thread image: "_s, {});
    QString eventId = co_await std::move(sending);
    co_return eventId;
}

// -- lifecycle --

void RoomThreads::dropRoom(const QString& roomId)
{
    roomThreadMessages_.remove(roomId);
}

void RoomThreads::reset()
{
    threadRootCache_.clear();
    threadReplyCache_.clear();
    roomThreadMessages_.clear();
    participatedThreadIds_.clear();
    threadReplyNextBatch_.clear();
    threadReplyUsedTokens_.clear();
    threadRootFetchFailures_.clear();
    threadPageRequests_.clear();
}

} // namespace zv
