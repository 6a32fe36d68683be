#include "core/matrix/rooms/room_read_state.h"

#include "core/lifecycle/app_lifecycle.h"
#include "core/matrix/accounts/matrix_service_error.h"
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/rooms/receipt_timestamp_persistence.h"
#include "core/matrix/rooms/room_timelines.h"
#include "core/matrix/rooms/timeline_message.h"
#include "core/matrix/server/error_description.h"
#include "core/matrix/session/matrix_service.h"
#include "core/matrix/sync/read_marker_debouncer.h"
#include "core/notifications/notification_delivery.h"
#include "core/preferences/read_receipt_privacy.h"
#include "core/services/app_log_service.h"
#include "core/utils/display_name_sanitizer.h"
#include "platform/matrix/api/account_data_api.h"
#include "platform/matrix/api/discovery_api.h"
#include "platform/matrix/api/matrix_exception.h"
#include "platform/matrix/api/receipt_api.h"
#include "platform/matrix/api/server_versions.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/room.h"
#include "platform/matrix/timeline/timeline.h"

#include <QDebug>

#include <QCoro/QCoroTimer>
#include <QTimeZone>

#include <algorithm>
#include <typeinfo>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {

// -- event classes --

bool isAuthoritativeServerEventId(const QString& eventId)
{
    return eventId.startsWith(u'$');
}

bool isLocalEchoOrSendingEvent(const matrix::Event& event)
{
    const auto status = event.status();
    if (status == matrix::Event::Status::Sending || status == matrix::Event::Status::Error)
        return true;
    const QString id = event.id();
    if (!isAuthoritativeServerEventId(id))
        return true;
    return event.transactionId() == id;
}

namespace {

bool isEligibleServerEvent(const matrix::Event* event)
{
    return event && !event->isNull() && !isLocalEchoOrSendingEvent(*event);
}

// "Matrix error code: text" for a server error, else the failure's type name.
QString failureName(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const matrix::MatrixException& error) {
        QString text = error.errcode();
        if (!error.error().isEmpty())
            text += u": "_s + error.error();
        return text;
    } catch (const std::exception& error) {
        return QString::fromLatin1(typeid(error).name());
    } catch (...) {
        return u"unknown"_s;
    }
}

QString typeName(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return QString::fromLatin1(typeid(error).name());
    } catch (...) {
        return u"unknown"_s;
    }
}

} // namespace

// The fully-read marker and the private receipt at the event; the public receipt only when the user shares them.
matrix::ReadMarkers readUpTo(const QString& eventId, bool isPublic)
{
    matrix::ReadMarkers markers;
    markers.fullyRead = eventId;
    markers.readPrivate = eventId;
    if (isPublic)
        markers.read = eventId;
    return markers;
}

bool isThreadRelationEvent(const matrix::Event& event)
{
    return event.relationType() == u"m.thread"_s;
}

bool isEligibleMainReadEvent(const matrix::Event& event)
{
    return isEligibleServerEvent(&event) && !isThreadRelationEvent(event);
}

// -- the component --

struct RoomReadState::Continuity
{
    matrix::Client* client = nullptr;
    qint64 signInGeneration = 0;
    quint64 serviceGeneration = 0;
    std::optional<QString> activeRoomId;
};

RoomReadState::RoomReadState(MatrixRoomServiceImpl& service)
    : service_(service)
    , debouncer_(std::make_unique<ReadMarkerDebouncer>([&service] { return service.clock().now(); }))
{
    RoomServiceHooks& hooks = service_.hooks();
    std::weak_ptr<int> alive = life_;
    hooks.recordIncomingReceipts = [this, alive](const nlohmann::json& update) {
        if (!alive.expired())
            recordIncomingReceipts(update);
    };
    hooks.onAccountReset.push_back([this, alive] {
        if (!alive.expired())
            reset();
    });
    connect(&service_.receipts(), &ReceiptTimestampPersistence::receiptUpdate, this, &RoomReadState::receiptUpdate);
    connect(&service_.timelines(), &RoomTimelines::timelineChanged, this,
        [this](const QString& roomId) { compactAnswers_.remove(roomId); });
}

RoomReadState::~RoomReadState() = default;

void RoomReadState::reset()
{
    lastMarked_.clear();
    inFlight_.clear();
    debouncer_->reset();
    threadGate_.reset();
    flushTimers_.clear();
    positionCaches_.clear();
    compactAnswers_.clear();
}

bool RoomReadState::isReadSurfaceActive() const
{
    return AppLifecycle::instance().isInFront();
}

RoomReadState::Continuity RoomReadState::capture() const
{
    return Continuity{service_.clientOrNull(), service_.matrix().sessionGeneration(), service_.generation(),
        service_.activeRoomId()};
}

bool RoomReadState::holds(const Continuity& captured, bool checkActiveRoom) const
{
    if (!isReadSurfaceActive() || !captured.client || service_.clientOrNull() != captured.client
        || service_.matrix().sessionGeneration() != captured.signInGeneration
        || service_.generation() != captured.serviceGeneration)
        return false;
    return !checkActiveRoom || service_.activeRoomId() == captured.activeRoomId;
}

MessageReadEvidence* RoomReadState::evidence() const
{
    return service_.neighbours().readEvidence.get();
}

const matrix::Timeline* RoomReadState::openTimeline(const QString& roomId) const
{
    const auto& open = service_.hooks().openTimeline;
    return open ? open(roomId) : nullptr;
}

std::optional<QString> RoomReadState::lastMarkedEventId(const QString& key) const
{
    const auto it = lastMarked_.constFind(key);
    if (it == lastMarked_.cend())
        return std::nullopt;
    return *it;
}

std::optional<matrix::Event> RoomReadState::findNewestEligibleServerEvent(const matrix::Room& room,
    bool mainOnly) const
{
    const auto qualifies = [mainOnly](const matrix::Event& event) {
        return mainOnly ? isEligibleMainReadEvent(event) : isEligibleServerEvent(&event);
    };
    std::optional<matrix::Event> kept;
    if (const matrix::Timeline* timeline = openTimeline(room.id())) {
        // The time is read first, from the position index, which reads each event's once: most events are not
        // newer than the one kept, and what they are need not be read from their JSON.
        const EventPositionIndex& index = positionIndexFor(room.id());
        const std::vector<matrix::Event>& events = timeline->events();
        qint64 keptTs = 0;
        for (size_t i = 0; i < events.size(); ++i) {
            const matrix::Event& event = events[i];
            const qint64 ts = index.timestampAt(i);
            if (kept && ts <= keptTs)
                continue;
            const bool candidate = mainOnly ? isEligibleMainReadEvent(event) : !isLocalEchoOrSendingEvent(event);
            if (candidate) {
                kept = event;
                keptTs = ts;
            }
        }
    }
    const std::optional<matrix::Event> last = room.lastEvent();
    if (last && qualifies(*last) && (!kept || kept->originServerTs() <= last->originServerTs()))
        kept = last;
    if (mainOnly && !kept && last && isEligibleServerEvent(&*last))
        kept = last;
    return kept;
}

bool RoomReadState::supportsScopedReceipts(const matrix::ServerVersions& versions)
{
    for (const QString& version : versions.versions) {
        QString text = version;
        if (text.startsWith(u'v'))
            text.remove(0, 1);
        const QStringList parts = text.split(u'.');
        const int major = parts.value(0).toInt();
        const int minor = parts.size() > 1 ? parts.at(1).toInt() : 0;
        if (major > 1 || (major == 1 && minor > 3))
            return true;
    }
    return versions.hasUnstableFeature(u"org.matrix.msc3771"_s);
}

// Every request of this file is made into a task first and only the task is awaited. GCC 12 mistranslates a
// braced temporary inside a co_await expression - the requests' defaulted RequestOptions is one: it destroys a
// second copy that was never built, whose stale bytes (often a string of a frame freed earlier, such as the
// event id just marked) then lose a reference they never held.
QCoro::Task<bool> RoomReadState::serverSupportsScopedReceipts(matrix::Client* client)
{
    try {
        auto request = matrix::knownVersions(client->api());
        const matrix::ServerVersions versions = co_await std::move(request);
        co_return supportsScopedReceipts(versions);
    } catch (...) {
        co_return false;
    }
}

bool RoomReadState::isRoomUnreadSafe(const matrix::Room& room) const
{
    if (room.notificationCount() > 0 || room.highlightCount() > 0)
        return true;
    try {
        return room.isMarkedUnread();
    } catch (...) {
        return false;
    }
}

void RoomReadState::cancelNotifications(const QString& roomId, const std::optional<QString>& eventId)
{
    const auto delivery = service_.neighbours().delivery;
    if (!delivery)
        return;
    [](std::shared_ptr<NotificationDelivery> target, std::optional<QString> event, QString room)
        -> QCoro::Task<void> {
        try {
            if (event)
                co_await target->cancelForEvent(*event, room);
            co_await target->cancelForRoom(room);
        } catch (...) {
        }
    }(delivery, eventId, roomId);
}

QCoro::Task<void> RoomReadState::clearLocalRoomUnreadState(std::shared_ptr<matrix::Room> room, QString roomId,
    bool emitList)
{
    // A room already read (no counts, not marked unread) changes nothing: its record stays and no list goes out,
    // so a run over many rooms does not rebuild the list once per room.
    bool changed = !room;
    if (room) {
        changed = room->notificationCount() > 0 || room->highlightCount() > 0;
        room->setNotificationCount(0);
        room->setHighlightCount(0);
        matrix::Client* client = service_.clientOrNull();
        bool marked = false;
        try {
            marked = room->isMarkedUnread();
        } catch (...) {
        }
        if (client && marked && room->membership() == matrix::Membership::Join) {
            changed = true;
            std::weak_ptr<int> alive = life_;
            try {
                QString userId = client->userId();
                auto request = matrix::setMarkedUnread(client->api(), userId, roomId, false);
                co_await std::move(request);
            } catch (...) {
            }
            if (alive.expired())
                co_return;
        }
    }
    cancelNotifications(roomId, std::nullopt);
    if (!changed)
        co_return;
    service_.dropRoomRecord(roomId);
    if (emitList)
        service_.emitRoomList(true);
}

void RoomReadState::scheduleReadMarkerFlush(const QString& roomId)
{
    flushTimers_.remove(roomId);
    std::weak_ptr<int> alive = life_;
    std::shared_ptr<RoomServiceTimer> timer = service_.clock().startTimer(kFlushDelay, [this, alive, roomId] {
        if (alive.expired())
            return;
        flushTimers_.remove(roomId);
        if (debouncer_->pendingEventId(roomId))
            markAsRead(roomId);
    });
    flushTimers_.insert(roomId, std::move(timer));
}

QCoro::Task<void> RoomReadState::markAsRead(QString roomId, MarkAsReadOptions options)
{
    co_await markAsReadWithOutcome(std::move(roomId), std::move(options));
}

QCoro::Task<bool> RoomReadState::markAsReadWithOutcome(QString roomId, MarkAsReadOptions options)
{
    if (!isReadSurfaceActive())
        co_return false;
    matrix::Client* client = service_.clientOrNull();
    std::shared_ptr<matrix::Room> room = client ? client->room(roomId) : nullptr;
    if (client && !room)
        co_return false;
    if (options.mainTimelineOnly) {
        QString visible = options.visibleEventId.value_or(QString());
        co_await markVisibleMainAsRead(roomId, visible);
        co_return true;
    }
    if (!client)
        throw MatrixServiceError(u"Matrix client not initialized"_s);
    std::weak_ptr<int> alive = life_;
    const Continuity captured = capture();
    const bool force = options.force;
    const bool mainOnly = !(options.includeAllEvents || force);
    bool ownsMark = false;
    bool marked = false;
    try {
        const std::optional<matrix::Event> target = findNewestEligibleServerEvent(*room, mainOnly);
        if (!target || target->id().isEmpty()) {
            if (force)
                co_await clearLocalRoomUnreadState(room, roomId);
            co_return true;
        }
        const QString eventId = target->id();
        if (!force && lastMarked_.value(roomId) == eventId) {
            if (isRoomUnreadSafe(*room))
                co_await clearLocalRoomUnreadState(room, roomId);
            co_return true;
        }
        if (!force && !debouncer_->shouldSendNow(roomId, eventId)) {
            if (debouncer_->pendingEventId(roomId))
                scheduleReadMarkerFlush(roomId);
            co_return true;
        }
        if (inFlight_.contains(roomId)) {
            if (force)
                co_await clearLocalRoomUnreadState(room, roomId);
            co_return true;
        }
        inFlight_.insert(roomId);
        ownsMark = true;

        std::optional<QString> ownId = client->userId();
        const bool isPublic = co_await ReadReceiptPrivacy::resolveSendPublic(ownId);
        if (alive.expired())
            co_return false;
        if (!holds(captured, false)) {
            if (ownsMark && captured.client == service_.clientOrNull()
                && captured.signInGeneration == service_.matrix().sessionGeneration())
                inFlight_.remove(roomId);
            co_return false;
        }
        QString sendRoom = roomId;
        auto markersSent = matrix::setReadMarkers(client->api(), sendRoom, readUpTo(eventId, isPublic));
        co_await std::move(markersSent);
        if (alive.expired())
            co_return false;
        if (force && holds(captured, false)) {
            try {
                const bool scoped = co_await serverSupportsScopedReceipts(client);
                if (alive.expired())
                    co_return false;
                if (scoped && holds(captured, false)) {
                    if (isPublic) {
                        QString receiptRoom = roomId;
                        QString receiptEvent = eventId;
                        auto request = matrix::sendReceipt(client->api(), receiptRoom, matrix::ReceiptType::Read,
                            receiptEvent, matrix::kMainThread);
                        co_await std::move(request);
                        if (alive.expired())
                            co_return false;
                    }
                    if (holds(captured, false)) {
                        QString receiptRoom = roomId;
                        QString receiptEvent = eventId;
                        auto request = matrix::sendReceipt(client->api(), receiptRoom,
                            matrix::ReceiptType::ReadPrivate, receiptEvent, matrix::kMainThread);
                        co_await std::move(request);
                    }
                }
            } catch (...) {
                // The scoped receipts are a best effort: the read marker above already went out.
            }
            if (alive.expired())
                co_return false;
        }
        if (holds(captured, false)) {
            lastMarked_.insert(roomId, eventId);
            debouncer_->markSent(roomId, eventId);
            cancelNotifications(roomId, eventId);
            bool stillNewest = true;
            if (!force) {
                const std::optional<matrix::Event> again = findNewestEligibleServerEvent(*room, mainOnly);
                stillNewest = again && again->id() == eventId;
            }
            if (stillNewest) {
                co_await clearLocalRoomUnreadState(room, roomId);
                if (alive.expired())
                    co_return false;
                qDebug().noquote() << u"✅ Marked room as read: "_s + roomId + u" (event: "_s + eventId + u")"_s;
            }
            marked = true;
        }
    } catch (...) {
        if (alive.expired())
            co_return false;
        AppLogService::warn(u"Read marker failed: "_s + failureName(std::current_exception()),
            {.details = std::nullopt, .tag = u"READ"_s});
    }
    if (ownsMark && captured.client == service_.clientOrNull()
        && captured.signInGeneration == service_.matrix().sessionGeneration()
        && captured.serviceGeneration == service_.generation())
        inFlight_.remove(roomId);
    co_return marked;
}

QCoro::Task<void> RoomReadState::markVisibleMainAsRead(QString roomId, QString visibleEventId)
{
    if (visibleEventId.isEmpty() || !isAuthoritativeServerEventId(visibleEventId))
        co_return;
    matrix::Client* client = service_.clientOrNull();
    if (!client)
        co_return;
    const Continuity captured = capture();
    if (!holds(captured, false))
        co_return;
    const std::optional<QString> active = service_.activeRoomId();
    if (active && *active != roomId)
        co_return;
    std::shared_ptr<matrix::Room> room = client->room(roomId);
    if (!room)
        co_return;
    std::optional<matrix::Event> event;
    if (const matrix::Timeline* timeline = openTimeline(roomId)) {
        for (const matrix::Event& candidate : timeline->events()) {
            if (candidate.id() == visibleEventId) {
                event = candidate;
                break;
            }
        }
    }
    if (!event) {
        const std::optional<matrix::Event> last = room->lastEvent();
        if (last && last->id() == visibleEventId)
            event = last;
    }
    bool cachedMatch = false;
    if (!event) {
        for (const TimelineMessage& message : service_.timelines().cachedMessages(roomId)) {
            if ((message.eventId == visibleEventId || message.editedEventId == visibleEventId)
                && !message.threadRootId && message.status == MessageStatus::synced) {
                cachedMatch = true;
                break;
            }
        }
    }
    if (!(event && isEligibleMainReadEvent(*event)) && !cachedMatch)
        co_return;
    const QString key = roomId + u":main"_s;
    if (lastMarked_.value(key) == visibleEventId || inFlight_.contains(key))
        co_return;
    inFlight_.insert(key);
    std::weak_ptr<int> alive = life_;
    const auto current = [&] { return holds(captured, false) && (!service_.activeRoomId() || *service_.activeRoomId() == roomId); };
    try {
        const bool scoped = co_await serverSupportsScopedReceipts(client);
        if (alive.expired())
            co_return;
        if (scoped && current()) {
            std::optional<QString> ownId = client->userId();
            const bool isPublic = co_await ReadReceiptPrivacy::resolveSendPublic(ownId);
            if (alive.expired())
                co_return;
            bool go = current();
            if (go && isPublic) {
                QString r = roomId;
                QString e = visibleEventId;
                auto request = matrix::sendReceipt(client->api(), r, matrix::ReceiptType::Read, e, matrix::kMainThread);
                co_await std::move(request);
                if (alive.expired())
                    co_return;
                go = current();
            }
            if (go) {
                QString r = roomId;
                QString e = visibleEventId;
                auto request = matrix::sendReceipt(client->api(), r, matrix::ReceiptType::ReadPrivate, e,
                    matrix::kMainThread);
                co_await std::move(request);
                if (alive.expired())
                    co_return;
                go = current();
            }
            if (go) {
                matrix::ReadMarkers markers;
                markers.fullyRead = visibleEventId;
                QString r = roomId;
                auto request = matrix::setReadMarkers(client->api(), r, markers);
                co_await std::move(request);
                if (alive.expired())
                    co_return;
                go = current();
            }
            if (go) {
                lastMarked_.insert(key, visibleEventId);
                service_.dropRoomRecord(roomId);
                service_.emitRoomList(false);
            }
        }
    } catch (...) {
        if (alive.expired())
            co_return;
        AppLogService::warn(u"Main receipt failed: "_s + typeName(std::current_exception()),
            {.details = std::nullopt, .tag = u"READ"_s});
    }
    if (captured.client == service_.clientOrNull()
        && captured.signInGeneration == service_.matrix().sessionGeneration()
        && captured.serviceGeneration == service_.generation())
        inFlight_.remove(key);
}

QCoro::Task<void> RoomReadState::sendReadReceipt(QString roomId, QString eventId)
{
    if (!isReadSurfaceActive())
        co_return;
    matrix::Client* client = service_.clientOrNull();
    if (client && !client->room(roomId))
        co_return;
    if (!client)
        throw MatrixServiceError(u"Matrix client not initialized"_s);
    const Continuity captured = capture();
    std::weak_ptr<int> alive = life_;
    try {
        const QString ownId = client->userId();
        if (!ownId.isEmpty() && evidence())
            service_.receipts().schedulePersistReceiptTimestamps();
        std::optional<QString> user = ownId;
        const bool isPublic = co_await ReadReceiptPrivacy::resolveSendPublic(user);
        if (alive.expired())
            co_return;
        if (holds(captured, false)) {
            QString r = roomId;
            auto request = matrix::setReadMarkers(client->api(), r, readUpTo(eventId, isPublic));
            co_await std::move(request);
            if (alive.expired())
                co_return;
        }
        if (holds(captured, false)) {
            std::shared_ptr<matrix::Room> room = client->room(roomId);
            const std::optional<matrix::Event> last = room ? room->lastEvent() : std::nullopt;
            if (room && last && last->id() == eventId) {
                room->setNotificationCount(0);
                service_.emitRoomList(false);
            }
        }
    } catch (...) {
        if (alive.expired())
            co_return;
        qDebug().noquote() << u"Error sending read receipt: "_s + server_detail::errorText(std::current_exception());
    }
}

QCoro::Task<void> RoomReadState::sendThreadReadReceipt(QString eventId, QString roomId, QString threadRootId)
{
    if (!isReadSurfaceActive())
        co_return;
    matrix::Client* client = service_.clientOrNull();
    if (!client)
        throw MatrixServiceError(u"Matrix client not initialized"_s);
    const Continuity captured = capture();
    if (!threadGate_.shouldSend(roomId, threadRootId, eventId))
        co_return;
    std::weak_ptr<int> alive = life_;
    try {
        std::optional<QString> user = client->userId();
        const bool isPublic = co_await ReadReceiptPrivacy::resolveSendPublic(user);
        if (alive.expired() || !holds(captured, true))
            co_return;
        if (isPublic) {
            QString r = roomId;
            QString e = eventId;
            QString t = threadRootId;
            auto request = matrix::sendReceipt(client->api(), r, matrix::ReceiptType::Read, e, t);
            co_await std::move(request);
            if (alive.expired() || !holds(captured, true))
                co_return;
        }
        QString r = roomId;
        QString e = eventId;
        QString t = threadRootId;
        auto request = matrix::sendReceipt(client->api(), r, matrix::ReceiptType::ReadPrivate, e, t);
        co_await std::move(request);
        if (alive.expired() || !holds(captured, true))
            co_return;
        threadGate_.markSent(roomId, threadRootId, eventId);
    } catch (...) {
        if (alive.expired())
            co_return;
        qDebug().noquote() << u"⚠️ Gửi receipt luồng "_s + threadRootId + u" thất bại: "_s
                + server_detail::errorText(std::current_exception());
    }
}

void RoomReadState::resetThreadReceiptGate()
{
    threadGate_.reset();
}

QCoro::Task<int> RoomReadState::markAllRoomsAsRead()
{
    std::vector<QString> kept;
    for (const RoomInfo& info : service_.getRooms()) {
        if (info.membership != matrix::Membership::Join)
            continue;
        if (info.unreadCount > 0 || info.isUnread)
            kept.push_back(info.roomId);
    }
    if (kept.empty())
        co_return 0;
    std::weak_ptr<int> alive = life_;
    // The work goes in slices of kMarkAllSlice rooms, each its own turn of the event loop, so that a long
    // list never holds the screen still.
    int inSlice = 0;
    for (const QString& roomId : kept) {
        matrix::Client* client = service_.clientOrNull();
        std::shared_ptr<matrix::Room> room = client ? client->room(roomId) : nullptr;
        if (room) {
            co_await clearLocalRoomUnreadState(room, roomId, false);
            if (alive.expired())
                co_return int(kept.size());
        }
        if (++inSlice == kMarkAllSlice) {
            inSlice = 0;
            co_await QCoro::sleepFor(0ms);
            if (alive.expired())
                co_return int(kept.size());
        }
    }
    // One list for the whole run.
    service_.emitRoomList(true);
    inSlice = 0;
    for (const QString& roomId : kept) {
        if (++inSlice == kMarkAllSlice) {
            inSlice = 0;
            co_await QCoro::sleepFor(0ms);
            if (alive.expired())
                co_return int(kept.size());
        }
        MarkAsReadOptions options;
        options.force = true;
        options.includeAllEvents = true;
        markAsRead(roomId, options);
    }
    co_return int(kept.size());
}

// -- receipts of sync --

void RoomReadState::recordIncomingReceipts(const nlohmann::json& update)
{
    try {
        matrix::Client* client = service_.clientOrNull();
        if (!client)
            throw MatrixServiceError(u"Matrix client not initialized"_s);
        MessageReadEvidence* store = evidence();
        const auto rooms = update.find("rooms");
        if (!store || rooms == update.end() || !rooms->is_object())
            return;
        const auto joined = rooms->find("join");
        if (joined == rooms->end() || !joined->is_object())
            return;
        const std::optional<QString> ownId = client->userId();
        bool dirty = false;
        for (auto room = joined->begin(); room != joined->end(); ++room) {
            const auto ephemeral = room->find("ephemeral");
            if (ephemeral == room->end() || !ephemeral->is_object())
                continue;
            const auto events = ephemeral->find("events");
            if (events == ephemeral->end() || !events->is_array())
                continue;
            const QString roomId = QString::fromStdString(room.key());
            for (const nlohmann::json& event : *events) {
                if (!event.is_object() || event.value("type", std::string()) != "m.receipt")
                    continue;
                if (ReadReceiptPrivacy::cachedValue(ownId) != true)
                    continue;
                store->record(roomId, event.value("content", nlohmann::json::object()));
                dirty = true;
                emit receiptUpdate(roomId);
                service_.timelines().reemitTimeline(roomId);
            }
        }
        if (dirty)
            service_.receipts().schedulePersistReceiptTimestamps();
    } catch (...) {
        qDebug().noquote() << u"Error recording incoming receipts: "_s
                + server_detail::errorText(std::current_exception());
    }
}

// -- receipt display --

QHash<QString, int> RoomReadState::buildEventPositionIndex(const QList<QString>& eventIds)
{
    QHash<QString, int> positions;
    positions.reserve(eventIds.size());
    for (int i = 0; i < eventIds.size(); ++i) {
        const QString& id = eventIds.at(i);
        if (!id.isEmpty() && !positions.contains(id))
            positions.insert(id, i);
    }
    return positions;
}

const EventPositionIndex& RoomReadState::positionIndexFor(const QString& roomId) const
{
    static const EventPositionIndex none;
    const matrix::Timeline* timeline = openTimeline(roomId);
    if (!timeline) {
        // The index holds its events: a room whose timeline is closed keeps none of them alive.
        positionCaches_.remove(roomId);
        return none;
    }
    PositionCache& cache = positionCaches_[roomId];
    // A list that changed only at its newest end is followed in place.
    if (cache.index.update(timeline->events()))
        cache.build = ++positionIndexBuilds_;
    return cache.index;
}

const QHash<QString, int>& RoomReadState::eventPositionsFor(const QString& roomId) const
{
    return positionIndexFor(roomId).positions();
}

std::optional<qint64> RoomReadState::eventTimeOf(const QString& roomId, const QString& eventId) const
{
    const matrix::Timeline* timeline = openTimeline(roomId);
    if (!timeline)
        return std::nullopt;
    static const QHash<QString, int> none;
    const auto cache = positionCaches_.constFind(roomId);
    const QHash<QString, int>& positions = cache == positionCaches_.cend() ? none : cache->index.positions();
    const auto at = positions.constFind(eventId);
    if (at != positions.cend() && size_t(*at) < timeline->events().size()
        && timeline->events().at(size_t(*at)).id() == eventId)
        return timeline->events().at(size_t(*at)).originServerTs();
    for (const matrix::Event& event : timeline->events()) {
        if (event.id() == eventId)
            return event.originServerTs();
    }
    return std::nullopt;
}

std::shared_ptr<matrix::Room> RoomReadState::hydratedRoom(const QString& roomId)
{
    matrix::Client* client = service_.clientOrNull();
    std::shared_ptr<matrix::Room> room = client ? client->room(roomId) : nullptr;
    if (!room)
        return nullptr;
    MessageReadEvidence* store = evidence();
    const std::optional<QString> ownId = service_.viewerId();
    if (store && ReadReceiptPrivacy::cachedValue(ownId) == true) {
        try {
            const auto& positions = eventPositionsFor(roomId);
            if (store->hydrate(roomId, room->receipts(), positions))
                service_.receipts().schedulePersistReceiptTimestamps();
        } catch (...) {
        }
    }
    return room;
}

QList<MessageReader> RoomReadState::readMarkersFor(const QString& roomId, const QString& eventId,
    const QString& senderId, const std::optional<QString>& threadRootId)
{
    std::shared_ptr<matrix::Room> room = hydratedRoom(roomId);
    MessageReadEvidence* store = evidence();
    if (!room || !store)
        return {};
    const auto& positions = eventPositionsFor(roomId);
    const std::optional<QString> ownId = service_.viewerId().isEmpty() ? std::nullopt
                                                                       : std::optional<QString>(service_.viewerId());
    return store->readMarkers(eventId, eventTimeOf(roomId, eventId), ownId, positions,
        ReadReceiptPrivacy::cachedValue(ownId), roomId, senderId, threadRootId);
}

ReadReceiptInfo RoomReadState::readReceiptInfo(const matrix::Room& room, const MessageReader& reader) const
{
    const matrix::Member member = service_.safeGetUserFromMemory(room, reader.userId);
    QString name = member.displayName();
    if (DisplayNameSanitizer::isRawOrInvalid(name))
        name = DisplayNameSanitizer::cleanMatrixId(reader.userId);
    std::optional<QString> avatar;
    if (!member.avatarUrl().isEmpty())
        avatar = member.avatarUrl();
    return ReadReceiptInfo{reader.userId, name, avatar,
        QDateTime::fromMSecsSinceEpoch(reader.marker.readAtMs, Qt::UTC), reader.marker.isExact};
}

namespace {

void sortNewestFirst(QList<ReadReceiptInfo>& list)
{
    std::stable_sort(list.begin(), list.end(),
        [](const ReadReceiptInfo& a, const ReadReceiptInfo& b) { return a.readAt > b.readAt; });
}

bool isStoredStatus(MessageStatus status)
{
    return status == MessageStatus::synced || status == MessageStatus::sent;
}

} // namespace

std::map<QString, QList<ReadReceiptInfo>> RoomReadState::compactReadReceiptsFor(const QString& roomId,
    const std::vector<TimelineMessage>& messages)
{
    std::vector<const TimelineMessage*> asked;
    asked.reserve(messages.size());
    for (const TimelineMessage& message : messages)
        asked.push_back(&message);
    return compactReadReceiptsFor(roomId, asked);
}

std::map<QString, QList<ReadReceiptInfo>> RoomReadState::compactReadReceiptsFor(const QString& roomId,
    const std::vector<const TimelineMessage*>& messages)
{
    std::map<QString, QList<ReadReceiptInfo>> result;
    std::shared_ptr<matrix::Room> room = hydratedRoom(roomId);
    MessageReadEvidence* store = evidence();
    if (!room || !store)
        return result;
    const auto& positions = eventPositionsFor(roomId);
    const QString viewer = service_.viewerId();
    const std::optional<QString> ownId = viewer.isEmpty() ? std::nullopt : std::optional<QString>(viewer);
    const std::optional<bool> setting = ReadReceiptPrivacy::cachedValue(ownId);
    if (setting != true)
        return result;

    size_t messagesKey = messages.size();
    for (const TimelineMessage* message : messages) {
        messagesKey = messagesKey * 31 + qHash(message->eventId) + size_t(message->status)
            + qHash(message->senderId) + qHash(message->threadRootId.value_or(QString()));
    }
    const auto cache = positionCaches_.constFind(roomId);
    const int build = cache == positionCaches_.cend() ? 0 : cache->build;
    if (const auto kept = compactAnswers_.constFind(roomId); kept != compactAnswers_.cend()
        && kept->evidenceRevision == store->revision() && kept->positionsBuild == build && kept->setting == setting
        && kept->ownId == viewer && kept->messagesKey == messagesKey)
        return kept->result;

    const matrix::Timeline* timeline = openTimeline(roomId);
    // The messages of the open timeline, asked about together.
    std::vector<ReadMarkerQuery> asked;
    for (const TimelineMessage* message : messages) {
        if (!isStoredStatus(message->status))
            continue;
        const auto at = positions.constFind(message->eventId);
        if (at == positions.cend())
            continue;
        std::optional<qint64> eventTime;
        if (timeline && size_t(*at) < timeline->events().size())
            eventTime = timeline->events().at(size_t(*at)).originServerTs();
        asked.push_back(ReadMarkerQuery{message->eventId, eventTime, message->senderId, message->threadRootId});
    }
    const std::vector<QList<MessageReader>> answers = store->readMarkers(asked, ownId, positions, setting, roomId);
    // Each reader's name and avatar once per call, however many messages they read.
    QHash<QString, ReadReceiptInfo> people;
    for (size_t i = 0; i < asked.size(); ++i) {
        const QList<MessageReader>& readers = answers[i];
        if (readers.isEmpty())
            continue;
        QList<ReadReceiptInfo> infos;
        infos.reserve(readers.size());
        for (const MessageReader& reader : readers) {
            auto person = people.find(reader.userId);
            if (person == people.end())
                person = people.insert(reader.userId, readReceiptInfo(*room, reader));
            ReadReceiptInfo info = *person;
            info.readAt = QDateTime::fromMSecsSinceEpoch(reader.marker.readAtMs, Qt::UTC);
            info.isExact = reader.marker.isExact;
            infos.append(std::move(info));
        }
        sortNewestFirst(infos);
        result.emplace(asked[i].eventId, std::move(infos));
    }
    compactAnswers_.insert(roomId, CompactAnswer{store->revision(), build, setting, viewer, messagesKey, result});
    return result;
}

QList<ReadReceiptInfo> RoomReadState::getEventReadReceipts(const QString& roomId, const QString& eventId)
{
    matrix::Client* client = service_.clientOrNull();
    std::shared_ptr<matrix::Room> room = client ? client->room(roomId) : nullptr;
    const QString viewer = service_.viewerId();
    const std::optional<QString> ownId = viewer.isEmpty() ? std::nullopt : std::optional<QString>(viewer);
    if (!room || ReadReceiptPrivacy::cachedValue(ownId) != true)
        return {};
    const matrix::Timeline* timeline = openTimeline(roomId);
    if (!timeline)
        return {};
    const auto found = std::find_if(timeline->events().begin(), timeline->events().end(),
        [&](const matrix::Event& event) { return event.id() == eventId; });
    if (found == timeline->events().end())
        return {};
    if (found->status() != matrix::Event::Status::Sent && found->status() != matrix::Event::Status::Synced)
        return {};
    std::optional<QString> threadRoot;
    if (found->relationType() == u"m.thread"_s)
        threadRoot = found->relationTarget();
    const QString sender = found->sender();
    QList<ReadReceiptInfo> infos;
    for (const MessageReader& reader : readMarkersFor(roomId, eventId, sender, threadRoot))
        infos.append(readReceiptInfo(*room, reader));
    sortNewestFirst(infos);
    return infos;
}

QStringList RoomReadState::getMessageReaders(const QString& roomId, const TimelineMessage& message)
{
    QStringList readers;
    if (!isStoredStatus(message.status))
        return readers;
    for (const MessageReader& reader : readMarkersFor(roomId, message.eventId, message.senderId, message.threadRootId))
        readers.append(reader.userId);
    return readers;
}

} // namespace zv
