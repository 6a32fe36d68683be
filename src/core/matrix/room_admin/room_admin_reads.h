#pragma once

#include "core/matrix/room_administration.h"

#include <nlohmann/json.hpp>

#include <QHash>

#include <chrono>

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace matrix {
class Event;
class Room;
}

namespace zv {

// The room's power levels as the panes read them: m.room.power_levels with the protocol's defaults, the
// creators of m.room.create and whether the room version gives them unlimited power. A room without a
// power-levels event gives its creators 100.
RoomPowerView powerViewOf(const matrix::Room& room);

// Every member state the room holds, with its level from `power`.
std::vector<RoomAdminMember> membersOf(const matrix::Room& room, const RoomPowerView& power);

// The user of a member event as the add-member dialog offers them (display name as Member::displayName gives it)
// when the membership is join, invite or knock and a user id is named; none otherwise.
std::optional<InviteCandidate> participantOfEvent(const matrix::Event& event);

// participantOfEvent of a member event's JSON text, read without parsing it. `sure` is false where the text cannot
// be read that way (malformed, escaped keys, repeated members): the caller then parses it.
struct MemberTextReading
{
    bool sure = false;
    std::optional<InviteCandidate> participant;
};
MemberTextReading participantOfText(std::string_view text);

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
    void clear();

private:
    struct RoomPeople;
    // The room's entry, read again when its state changed since it was read.
    RoomPeople& current(const matrix::Room& room, const QString& ownUserId);
    void forUser(const QString& ownUserId);

    // A room's participants as small records (the member events themselves stay as the room keeps them), each
    // with the number the cache gave its user id: merging the rooms then compares numbers, not ids.
    struct RoomPeople
    {
        quint64 revision = 0;
        std::vector<std::pair<int, InviteCandidate>> people;
    };

    QString ownUserId_;
    QHash<QString, RoomPeople> rooms_;
    // Every user id met in a room, numbered in the order met; forgotten with the account.
    QHash<QString, int> userNumbers_;
};

// The power-levels content to send when `userId` gets `level`: `content` whole (an absent or malformed one is an
// empty object) with only users[userId] replaced; a missing or malformed `users` becomes a map.
nlohmann::json withUserLevel(nlohmann::json content, const QString& userId, qint64 level);

} // namespace zv
