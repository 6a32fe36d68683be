#pragma once

#include "core/matrix/room_administration.h"

#include <nlohmann/json.hpp>

#include <QHash>

#include <chrono>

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
// someone whose membership there is leave or ban), never the signed-in user. Each room's participants are read
// again only when its state changed since they were last read (Room::stateRevision): opening the add-member
// dialog again reads only what syncs changed meanwhile.
class KnownPeopleCache
{
public:
    std::vector<InviteCandidate> knownPeople(const std::vector<std::shared_ptr<matrix::Room>>& rooms,
        const QString& ownUserId);
    // Reads rooms not read yet (or changed since) until `budget` has passed; true once every room is read.
    bool readSome(const std::vector<std::shared_ptr<matrix::Room>>& rooms, const QString& ownUserId,
        std::chrono::milliseconds budget);
    void clear() { rooms_.clear(); }

private:
    struct RoomPeople;
    // The room's entry, read again when its state changed since it was read.
    RoomPeople& current(const matrix::Room& room, const QString& ownUserId);
    void forUser(const QString& ownUserId);

    // A room's participants as small records (the member events themselves stay as the room keeps them).
    struct RoomPeople
    {
        quint64 revision = 0;
        std::vector<InviteCandidate> people;
    };

    QString ownUserId_;
    QHash<QString, RoomPeople> rooms_;
};

// The power-levels content to send when `userId` gets `level`: `content` whole (an absent or malformed one is an
// empty object) with only users[userId] replaced; a missing or malformed `users` becomes a map.
nlohmann::json withUserLevel(nlohmann::json content, const QString& userId, qint64 level);

} // namespace zv
