#pragma once

// A client's store seeded for message search, and the history pages a scripted homeserver gives for a room
// whose store does not reach its creation. The caller links the client and the search service.

#include "core/matrix/sync/message_search_service.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/room.h"
#include "platform/matrix/model/room_list.h"
#include "platform/matrix/store/event_store.h"
#include "platform/matrix/store/matrix_store.h"
#include "tests/support/event_json.h"
#include "tests/support/fault_server.h"

#include <nlohmann/json.hpp>

#include <QList>
#include <QStringList>

#include <memory>
#include <optional>
#include <string>

namespace zv::test {

inline constexpr const char* kHistoryRoom = "!history:example.org";

// The room as joined in the client's room list; named by an "m.room.name" state event of `sender` unless `name`
// is empty.
inline std::shared_ptr<matrix::Room> joinSeededRoom(matrix::Client& client, const QString& roomId, const QString& name,
                                                    const std::string& sender)
{
    auto room = client.rooms().getOrCreate(roomId);
    room->setMembership(matrix::Membership::Join);
    if (!name.isEmpty()) {
        room->setState(matrix::Event(nlohmann::json{{"type", "m.room.name"}, {"state_key", ""}, {"sender", sender},
                                                    {"event_id", "$name" + roomId.toStdString()},
                                                    {"origin_server_ts", 1},
                                                    {"content", {{"name", name.toStdString()}}}},
                                     matrix::Event::Status::Synced, roomId));
    }
    return room;
}

// kHistoryRoom joined, its store holding only the newest event ("Lịch họp mới nhất" by `sender` at `newestTs`),
// its history behind the token "t0".
inline QString seedHistoryRoom(matrix::Client& client, const std::string& sender, qint64 newestTs,
                               const QString& name = {})
{
    const QString roomId = QString::fromLatin1(kHistoryRoom);
    auto room = joinSeededRoom(client, roomId, name, sender);
    room->setPrevBatch(QStringLiteral("t0"));
    client.store().events().appendEvents(roomId, nlohmann::json::array({event("$newest", sender, newestTs,
                                                                              text("Lịch họp mới nhất"))}));
    return roomId;
}

// The path kHistoryRoom's history pages are asked at.
inline QByteArray historyPath()
{
    return "/_matrix/client/v3/rooms/%21history%3Aexample.org/messages";
}

// A history page from "t0": `chunk`, and `end` when there is more.
inline FaultReply historyPage(nlohmann::json chunk, std::optional<std::string> end)
{
    nlohmann::json body{{"start", "t0"}, {"chunk", std::move(chunk)}};
    if (end)
        body["end"] = *end;
    return FaultReply::body(200, QByteArray::fromStdString(body.dump()), "application/json");
}

inline QStringList idsOf(const QList<MessageSearchHit>& hits)
{
    QStringList ids;
    for (const auto& hit : hits)
        ids.append(hit.eventId);
    return ids;
}

} // namespace zv::test
