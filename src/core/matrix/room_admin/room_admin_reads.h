#pragma once

#include "core/matrix/room_administration.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <vector>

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
// someone whose membership there is leave or ban), never `ownUserId`.
std::vector<InviteCandidate> knownPeopleOf(const std::vector<std::shared_ptr<matrix::Room>>& rooms,
    const QString& ownUserId);

// The power-levels content to send when `userId` gets `level`: `content` whole (an absent or malformed one is an
// empty object) with only users[userId] replaced; a missing or malformed `users` becomes a map.
nlohmann::json withUserLevel(nlohmann::json content, const QString& userId, qint64 level);

} // namespace zv
