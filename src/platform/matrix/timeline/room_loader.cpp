#include "platform/matrix/timeline/room_loader.h"

#include "platform/json/qt_json.h"
#include "platform/matrix/api/event_api.h"
#include "platform/matrix/api/matrix_api.h"
#include "platform/matrix/api/matrix_exception.h"
#include "platform/matrix/model/room_list.h"
#include "platform/matrix/store/matrix_store.h"
#include "platform/matrix/timeline/history_page.h"

#include <QDeadlineTimer>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace matrix {

namespace {

const auto kMember = u"m.room.member"_s;

std::shared_ptr<Room> requireRoom(const RoomList& rooms, const QString& roomId)
{
    auto room = rooms.room(roomId);
    if (!room)
        throw std::invalid_argument("the account knows no such room");
    return room;
}

} // namespace

QCoro::Task<std::optional<Event>> findEvent(MatrixStore* store, std::shared_ptr<Api> api, QString roomId,
    QString eventId, std::shared_ptr<const RoomContext> context)
{
    if (const auto stored = store->events().event(roomId, eventId)) {
        if (context)
            co_return context->readable(*stored);
        co_return Event::fromStored(*stored);
    }
    if (!api)
        co_return std::nullopt;
    try {
        auto request = getEvent(*api, roomId, eventId);
        nlohmann::json event = co_await std::move(request);
        Event found(std::move(event), Event::Status::Synced, roomId);
        // The context outlives its session's store: once the session closed, it decrypts nothing.
        if (context)
            co_return context->readable(found);
        co_return found;
    } catch (const MatrixException& error) {
        if (error.isNotFound() || error.isForbidden())
            co_return std::nullopt;
        throw;
    }
}

RoomLoader::RoomLoader(MatrixStore& store, std::shared_ptr<Api> api, RoomList& rooms)
    : store_(store)
    , api_(std::move(api))
    , rooms_(rooms)
    , life_(std::make_shared<Life>())
{
}

RoomLoader::~RoomLoader()
{
    life_->alive = false;
}

QCoro::Task<void> RoomLoader::loadMembers(QString roomId)
{
    const auto room = requireRoom(rooms_, roomId);
    if (room->isStateTypeLoaded(kMember))
        co_return;
    if (!memberFetches_.contains(roomId))
        memberFetches_.insert(roomId, zv::platform::async::SharedTask<void>(fetchMembers(roomId)));
    const auto fetch = memberFetches_.value(roomId);
    const auto life = life_;
    try {
        co_await fetch;
    } catch (...) {
        if (life->alive)
            memberFetches_.remove(roomId);
        throw;
    }
    if (life->alive)
        memberFetches_.remove(roomId);
}

QCoro::Task<void> RoomLoader::fetchMembers(QString roomId)
{
    const auto life = life_;
    const auto api = api_;
    // GET /rooms/{id}/members, called directly: its typed wrapper's header declares a Membership of its own
    // that clashes with the store's.
    const QString path = Api::clientPath({u"rooms"_s, roomId, u"members"_s});
    auto request = api->request("GET", path);
    const nlohmann::json answer = co_await std::move(request);
    if (!life->alive)
        co_return;
    const auto room = rooms_.room(roomId);
    static const nlohmann::json none = nlohmann::json::array();
    const auto* chunk = zv::platform::json::findMember(answer, "chunk");
    const nlohmann::json* events = &none;
    if (chunk && chunk->is_array())
        events = chunk;
    // A sync may have brought newer member events while the list was on its way; those stay.
    QHash<QString, qint64> storedTimes;
    for (const StateEvent& stored : store_.rooms().statesOfType(roomId, kMember))
        storedTimes.insert(stored.stateKey, zv::platform::json::optInt64(stored.event, "origin_server_ts").value_or(0));
    {
        auto batch = store_.beginSyncBatch();
        for (const nlohmann::json& event : *events) {
            if (zv::platform::json::readString(event, "type") != kMember)
                continue;
            const QString userId = zv::platform::json::readString(event, "state_key");
            const auto known = storedTimes.constFind(userId);
            if (known != storedTimes.constEnd()
                && *known > zv::platform::json::optInt64(event, "origin_server_ts").value_or(0))
                continue;
            if (store_.rooms().putState(roomId, event) && room)
                room->setState(Event(event, Event::Status::RoomState, roomId));
        }
        if (room)
            room->markStateTypeLoaded(kMember);
        else
            store_.rooms().markStateTypeLoaded(roomId, kMember);
        batch.commit();
    }
}

QCoro::Task<std::vector<Member>> RoomLoader::requestParticipants(QString roomId)
{
    const auto room = requireRoom(rooms_, roomId);
    const auto life = life_;
    auto loading = loadMembers(roomId);
    co_await std::move(loading);
    if (!life->alive)
        throw std::runtime_error("the room loader was closed");  // the room's store may be gone
    co_return room->participants();
}

QCoro::Task<std::optional<Event>> RoomLoader::refreshLastEvent(QString roomId, LastEventTest accepts)
{
    const auto room = requireRoom(rooms_, roomId);
    if (room->isLastEventRefreshing()) {
        if (!lastEventFetches_.contains(roomId)) {
            lastEventFetches_.insert(roomId,
                zv::platform::async::SharedTask<void>(fetchLastEvent(roomId, std::move(accepts))));
        }
        const auto fetch = lastEventFetches_.value(roomId);
        const auto life = life_;
        try {
            co_await fetch;
        } catch (...) {
            if (life->alive)
                lastEventFetches_.remove(roomId);
            throw;
        }
        if (!life->alive)
            throw std::runtime_error("the room loader was closed");  // the room's store may be gone
        lastEventFetches_.remove(roomId);
    }
    co_return room->lastEvent();
}

QCoro::Task<void> RoomLoader::fetchLastEvent(QString roomId, LastEventTest accepts)
{
    const auto life = life_;
    const auto api = api_;
    const auto room = requireRoom(rooms_, roomId);
    const auto lastEventTypes = rooms_.context()->lastEventTypes;
    const QDeadlineTimer deadline(kLastEventTimeout);
    for (int page = 0; page < kLastEventPages; ++page) {
        const auto record = store_.rooms().room(roomId);
        QString from;
        if (record)
            from = record->prevBatch;
        MessagesQuery query;
        if (!from.isEmpty())
            query.from = from;
        query.limit = kLastEventPageSize;
        query.filter = nlohmann::json{{"lazy_load_members", true}};
        RequestOptions options;
        options.timeout = std::chrono::milliseconds(std::max<qint64>(1, deadline.remainingTime()));
        auto request = getMessages(*api, roomId, query, options);
        const MessagesPage answer = co_await std::move(request);
        if (!life->alive || !room->isLastEventRefreshing())
            co_return;  // gone, or a sync brought a newer last event meanwhile
        if (!storeHistoryPage(store_, room.get(), roomId, from, answer))
            continue;
        for (const nlohmann::json& event : answer.chunk) {
            Event candidate = rooms_.context()->readable(Event(event, Event::Status::Synced, roomId));
            if (mayStandForRoom(lastEventTypes, candidate.json()) && (!accepts || accepts(candidate))) {
                room->setLastEvent(std::move(candidate));
                co_return;
            }
        }
        if (!answer.end || answer.chunk.empty())
            break;  // the start of the room's history
        if (deadline.hasExpired())
            co_return;  // the placeholder stays for a later refresh
    }
    // Nothing recent may stand for the room.
    room->clearLastEvent();
}

} // namespace matrix
