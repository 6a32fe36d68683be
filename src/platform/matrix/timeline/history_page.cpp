#include "platform/matrix/timeline/history_page.h"

#include "platform/json/qt_json.h"
#include "platform/matrix/api/event_api.h"
#include "platform/matrix/model/room.h"
#include "platform/matrix/store/matrix_store.h"

#include <QSet>

#include <utility>

namespace matrix {

bool storeHistoryPage(MatrixStore& store, Room* room, const QString& roomId, const QString& from,
    const MessagesPage& page)
{
    const auto record = store.rooms().room(roomId);
    if (!record || record->prevBatch != from)
        return false;
    nlohmann::json chunk = nlohmann::json::array();
    for (const nlohmann::json& event : page.chunk)
        chunk.push_back(event);
    // A page asked without a token is the room's newest history: no sync of the room came in since (it would have
    // given the room a prev_batch), so its state is newer than what the room holds. Any other page lies before
    // the stored events, and its state only fills in what the room does not know.
    const bool newest = from.isEmpty();
    std::vector<Event> newState;
    {
        auto batch = store.beginSyncBatch();
        store.events().storeHistory(roomId, chunk);
        QSet<std::pair<QString, QString>> taken; // the slots this page set: its chunk runs newest first
        const auto take = [&](const nlohmann::json& event, bool replaceHeld) {
            const QString type = zv::platform::json::readString(event, "type");
            const auto stateKey = zv::platform::json::optString(event, "state_key");
            if (type.isEmpty() || !stateKey || taken.contains({type, *stateKey}))
                return;
            taken.insert({type, *stateKey});
            if (!replaceHeld && store.rooms().state(roomId, type, *stateKey))
                return;
            if (store.rooms().putState(roomId, event))
                newState.emplace_back(event, Event::Status::RoomState, roomId);
        };
        // The chunk's own state events first: the sync skips events stored before it, so their state is taken
        // here or never. The page's state (the members of its senders) only fills in the rest.
        for (const nlohmann::json& event : page.chunk)
            take(event, newest);
        for (const nlohmann::json& event : page.state)
            take(event, false);
        store.rooms().setPrevBatch(roomId, page.end.value_or(QString()));
        batch.commit();
    }
    if (room) {
        for (const Event& event : newState)
            room->setState(event);
        room->setPrevBatch(page.end.value_or(QString()));
    }
    return true;
}

} // namespace matrix
