// Last events from sync, and the healing of rooms whose last event is missing or cannot stand for them:
// a small queue that looks at stored events first and asks the server second.

#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/rooms/room_list_state.h"
#include "core/matrix/rooms/room_list_texts.h"
#include "core/matrix/session/matrix_service.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/room.h"
#include "platform/matrix/model/room_list.h"
#include "platform/matrix/store/event_store.h"
#include "platform/matrix/store/matrix_store.h"

#include <QPointer>

#include <QCoro/QCoroTimer>

#include <chrono>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {

namespace {

constexpr int kHealStoredEvents = 15;

bool isPlaceholder(const matrix::Event& event)
{
    return event.type() == QLatin1String(matrix::Event::kRefreshingLastEventType);
}

} // namespace

void MatrixRoomServiceImpl::syncRoomLastEventsFromSyncUpdate(const nlohmann::json& update)
{
    auto* client = clientOrNull();
    if (!client)
        return;
    const auto rooms = update.find("rooms");
    if (rooms == update.end() || !rooms->is_object())
        return;
    const auto joined = rooms->find("join");
    if (joined == rooms->end() || !joined->is_object())
        return;
    const auto& context = client->rooms().context();
    for (const auto& [id, entry] : joined->items()) {
        if (!entry.is_object())
            continue;
        const auto timeline = entry.find("timeline");
        if (timeline == entry.end() || !timeline->is_object())
            continue;
        const auto events = timeline->find("events");
        if (events == timeline->end() || !events->is_array() || events->empty())
            continue;
        const QString roomId = QString::fromStdString(id);
        const auto room = client->room(roomId);
        if (!room)
            continue;
        const auto current = room->lastEvent();
        std::optional<matrix::Event> best = current;
        std::optional<matrix::Event> found;
        for (const auto& json : *events) {
            if (!json.is_object())
                continue;
            matrix::Event event(json, matrix::Event::Status::Synced, roomId);
            if (event.type() == u"m.room.encrypted" && context)
                event = context->readable(event);
            if (!roomlist::isPreviewCandidate(room.get(), event, best ? &*best : nullptr, nullptr))
                continue;
            if (found && event.originServerTs() < found->originServerTs())
                continue;
            found = event;
            best = event;
        }
        if (!found)
            continue;
        if (current && !isPlaceholder(*current) && roomlist::isPreviewEvent(room.get(), *current, nullptr)
            && current->originServerTs() >= found->originServerTs())
            continue;
        room->setLastEvent(*found);
        list_->dropRecord(roomId);
    }
}

void MatrixRoomServiceImpl::scheduleHealMissingLastEvent(const matrix::Room& room)
{
    if (!isLoggedIn() || room.membership() != matrix::Membership::Join)
        return;
    const bool unread = room.notificationCount() > 0 || room.highlightCount() > 0 || room.isMarkedUnread();
    list_->heals->schedule(room.id(), unread);
}

int MatrixRoomServiceImpl::healsInFlight() const
{
    return list_->heals->inFlight();
}

QStringList MatrixRoomServiceImpl::healQueue() const
{
    return list_->heals->queued();
}

QCoro::Task<void> MatrixRoomServiceImpl::healRoomLastEvent(QString roomId)
{
    const QPointer<MatrixRoomServiceImpl> self(this);
    const quint64 generation = generation_;
    // Heals are asked for while a room's record is being built, and may set the room's last event before the
    // build ends: the build then does not take its record for one that matches the room (buildRecord).
    auto* client = clientOrNull();
    if (!client)
        co_return;
    const auto room = getRoomById(roomId);
    if (!room || room->membership() != matrix::Membership::Join)
        co_return;
    if (const auto last = room->lastEvent(); last && !isPlaceholder(*last)
        && roomlist::isPreviewEvent(room.get(), *last, nullptr))
        co_return;

    std::optional<matrix::Event> candidate;
    try {
        std::vector<matrix::Event> events;
        const auto& context = client->rooms().context();
        for (const auto& stored : client->store().events().latest(roomId, kHealStoredEvents)) {
            if (context && stored.type == u"m.room.encrypted" && room->isEncrypted())
                events.push_back(context->readable(stored));
            else
                events.push_back(matrix::Event::fromStored(stored));
        }
        const auto inferred = zv::inferMissingMembershipPrevContent(events);
        for (const auto& event : events) {
            const auto prev = inferred.constFind(event.id());
            const nlohmann::json* inferredContent = nullptr;
            if (prev != inferred.cend())
                inferredContent = &*prev;
            const matrix::Event* reference = nullptr;
            if (candidate)
                reference = &*candidate;
            if (!roomlist::isPreviewCandidate(room.get(), event, reference, inferredContent))
                continue;
            if (!candidate || event.originServerTs() > candidate->originServerTs())
                candidate = event;
        }
    } catch (...) {
    }

    if (!candidate && client->homeserver().isValid() && !client->accessToken().isEmpty()) {
        // The library refreshes the last event of a room that holds the placeholder: put it there for the
        // request, and put back what the room held when the server has nothing better.
        const auto previous = room->lastEvent();
        const bool placed = !room->isLastEventRefreshing();
        if (placed) {
            qint64 previousTs = 0;
            if (previous)
                previousTs = previous->originServerTs();
            room->markLastEventRefreshing(previousTs);
        }
        try {
            // The library stops at the newest event of a message type; a payload the list never shows (a vote,
            // a task update...) is passed over for the message before it.
            std::function<bool(const matrix::Event&)> previewable = [room](const matrix::Event& event) {
                return roomlist::isPreviewEvent(room.get(), event, nullptr);
            };
            auto refresh = client->refreshLastEvent(roomId, std::move(previewable));
            auto answer = co_await std::move(refresh);
            if (self && self->generation_ == generation && answer && !isPlaceholder(*answer)
                && roomlist::isPreviewEvent(room.get(), *answer, nullptr))
                candidate = answer;
        } catch (...) {
        }
        if (placed && !candidate) {
            if (previous)
                room->setLastEvent(*previous);
            else
                room->clearLastEvent();
        }
    }
    if (!self || self->generation_ != generation || !candidate)
        co_return;
    room->setLastEvent(*candidate);
    list_->dropRecord(roomId);
    emitRoomList(false);
}

} // namespace zv
