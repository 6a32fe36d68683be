#pragma once

#include "core/matrix/room_administration.h"

#include <nlohmann/json.hpp>

#include <QHash>

#include <memory>
#include <vector>

#include "platform/matrix/model/event.h"

namespace matrix {
class Room;
}

namespace zv {

// The room's power levels as the panes read them: m.room.power_levels with the protocol's defaults, the
// creators of m.room.create and whether the room version gives them unlimited power. A room without a
// power-levels event gives its creators 100.
RoomPowerView powerViewOf(const matrix::Room& room);

// Every member state the room holds, with its level from `power`.
std::vector<RoomAdminMember> membersOf(const matrix::Room& room, const RoomPowerView& power);

// The people of the rooms, in the rooms' order, the first room naming a user winning: participants only (never
// someone whose membership there is leave or ban), never the signed-in user. Each room's participants are read
// again only when its state changed since they were last read (Room::stateRevision): opening the add-member
// dialog again reads only what syncs changed meanwhile.
class KnownPeopleCache
{
public:
    std::vector<InviteCandidate> knownPeople(const std::vector<std::shared_ptr<matrix::Room>>& rooms,
        const QString& ownUserId);
    void clear() { rooms_.clear(); }

private:
    // A room's participants as their member events; only the first room naming a person has the event read.
    struct RoomPeople
    {
        quint64 revision = 0;
        std::vector<std::pair<QString, matrix::Event>> members;
    };

    QString ownUserId_;
    QHash<QString, RoomPeople> rooms_;
};

// The power-levels content to send when `userId` gets `level`: `content` whole (an absent or malformed one is an
// empty object) with only users[userId] replaced; a missing or malformed `users` becomes a map.
nlohmann::json withUserLevel(nlohmann::json content, const QString& userId, qint64 level);

} // namespace zv
