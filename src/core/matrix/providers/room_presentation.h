#pragma once

#include "core/matrix/presence/presence_presentation.h"
#include "core/matrix/room_members.h"
#include "core/matrix/room_service.h"

#include <QString>

#include <functional>
#include <optional>

namespace zv {

// Where a room's title came from, in the order the sources are tried.
enum class RoomTitleSource { explicitName, directPeer, canonicalAlias, heroes, fallback };

struct RoomTitle
{
    QString text;
    RoomTitleSource source = RoomTitleSource::fallback;

    friend bool operator==(const RoomTitle&, const RoomTitle&) = default;
};

// The one title of a room, wherever it is named: its explicit name, a direct room's peer, its canonical
// alias, its heroes' usable names, else "Nhóm trò chuyện" (group) or "Cuộc trò chuyện" (direct).
RoomTitle resolveRoomTitle(const RoomInfo& room);

// The usable names of a room's heroes, in order: each id through `nameOf`, kept when the sanitiser accepts the
// name (trimmed).
QStringList resolveHeroDisplayNames(const QStringList& heroIds,
    const std::function<std::optional<QString>(const QString& userId)>& nameOf);

// How many joined members of a snapshot are online, and whether that count is exact.
struct RoomOnlineAggregate
{
    std::optional<int> onlineCount; // none when nobody is online
    bool exact = false;

    friend bool operator==(const RoomOnlineAggregate&, const RoomOnlineAggregate&) = default;
};

using PresenceLookup = std::function<std::optional<PresencePresentation>(const QString& userId)>;

// Exact only when every joined member of the snapshot has a known presence, its joined count matches
// `expectedJoinedCount` (when given) and it holds every joined member: it is complete, or a partial one that
// holds as many joined members as `expectedJoinedCount`.
RoomOnlineAggregate aggregateRoomOnline(const std::optional<RoomMembersSnapshot>& snapshot,
    std::optional<int> expectedJoinedCount, const PresenceLookup& presenceOf);

// What a room header shows: the title and the member and online counts.
struct RoomPresentation
{
    QString title;
    RoomTitleSource titleSource = RoomTitleSource::fallback;
    bool isDirect = false;
    std::optional<int> joinedMemberCount; // none until the room summary gave one
    int invitedMemberCount = 0;
    int loadedMemberCount = 0;            // the joined count of the member snapshot in use
    bool membersComplete = false;
    std::optional<int> onlineCount;
    bool onlineExact = false;

    friend bool operator==(const RoomPresentation&, const RoomPresentation&) = default;

    static RoomPresentation fromRoomInfo(const RoomInfo& room, bool membersComplete, bool onlineExact,
        int loadedMemberCount, std::optional<int> onlineCount);
    // A group room whose record is not available yet.
    static RoomPresentation group(int loadedMemberCount);

    // "12 thành viên", or "Đang tải thông tin thành viên" until the joined count is known.
    QString memberLabel() const;
    // The member label, after "3 trực tuyến · " (exact) or "Ít nhất 3 trực tuyến · " when members are online.
    QString mobileSubtitle() const;
};

} // namespace zv
