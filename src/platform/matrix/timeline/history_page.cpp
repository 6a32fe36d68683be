#include "platform/matrix/timeline/history_page.h"

#include "platform/json/qt_json.h"
#include "platform/matrix/api/event_api.h"
#include "platform/matrix/model/room.h"
#include "platform/matrix/store/matrix_store.h"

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
    std::vector<Event> newState;
    {
        auto batch = store.beginSyncBatch();
        store.events().storeHistory(roomId, chunk);
        for (const nlohmann::json& event : page.state) {
            const QString type = zv::platform::json::readString(event, "type");
            const auto stateKey = zv::platform::json::optString(event, "state_key");
            if (type.isEmpty() || !stateKey || store.rooms().state(roomId, type, *stateKey))
                continue;
            if (store.rooms().putState(roomId, event))
                newState.emplace_back(event, Event::Status::RoomState, roomId);
        }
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
