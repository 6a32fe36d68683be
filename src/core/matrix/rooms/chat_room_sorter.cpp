#include "core/matrix/rooms/chat_room_sorter.h"

#include "core/matrix/providers/room_presentation.h"
#include "core/utils/vietnamese_text.h"

#include <algorithm>
#include <numeric>

namespace zv {

namespace {

// What compare() reads of a record, worked out once.
struct SortKey
{
    const RoomInfo* room = nullptr;
    QString title;
    QString foldedTitle;
    qint64 time = 0;
};

// The title and folded title of a room, with the record fields they were worked out from. Lists are sorted
// again on every emission with mostly the same titles: the cache spares resolving and folding them each time.
struct TitleEntry
{
    QString name;
    QString explicitRoomName;
    std::optional<QString> directPeerDisplayName;
    QString canonicalAlias;
    QStringList heroes;
    bool isDirect = false;
    QString title;
    QString foldedTitle;

    bool matches(const RoomInfo& room) const
    {
        return isDirect == room.isDirect && name == room.name && explicitRoomName == room.explicitRoomName
            && directPeerDisplayName == room.directPeerDisplayName && canonicalAlias == room.canonicalAlias
            && heroes == room.heroes;
    }
};

constexpr qsizetype kTitleCacheLimit = 50'000;

const TitleEntry& titleOf(const RoomInfo& room)
{
    thread_local QHash<QString, TitleEntry> cache;
    const auto found = cache.constFind(room.roomId);
    if (found != cache.cend() && found->matches(room))
        return *found;
    if (cache.size() >= kTitleCacheLimit)
        cache.clear();
    TitleEntry entry{room.name, room.explicitRoomName, room.directPeerDisplayName, room.canonicalAlias, room.heroes,
        room.isDirect, ChatRoomSorter::effectiveTitle(room), {}};
    entry.foldedTitle = VietnameseText::fold(entry.title);
    return *cache.insert(room.roomId, std::move(entry));
}

SortKey keyOf(const RoomInfo& room)
{
    SortKey key;
    key.room = &room;
    const TitleEntry& title = titleOf(room);
    key.title = title.title;
    key.foldedTitle = title.foldedTitle;
    key.time = ChatRoomSorter::effectiveTime(room).toMSecsSinceEpoch();
    return key;
}

template <class T>
int ascending(const T& a, const T& b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

int compareNames(const SortKey& a, const SortKey& b)
{
    if (int c = a.foldedTitle.compare(b.foldedTitle); c != 0)
        return c;
    if (int c = a.title.compare(b.title); c != 0)
        return c;
    return a.room->roomId.compare(b.room->roomId);
}

int newerFirst(const SortKey& a, const SortKey& b)
{
    return ascending(b.time, a.time);
}

int unreadBucket(const RoomInfo& room)
{
    if (room.highlightCount > 0)
        return 0;
    if (room.unreadCount > 0 || room.isUnread)
        return room.isMuted ? 2 : 1;
    return 3;
}

int managementTier(const RoomInfo& room)
{
    if (room.isDirect)
        return 2;
    if (room.ownPowerLevel >= 100)
        return 0;
    if (room.ownPowerLevel >= 50)
        return 1;
    return 2;
}

int compareKeys(const SortKey& ka, const SortKey& kb, const ChatRoomSortOptions& options)
{
    const RoomInfo& a = *ka.room;
    const RoomInfo& b = *kb.room;
    const bool aInvite = a.membership == matrix::Membership::Invite;
    const bool bInvite = b.membership == matrix::Membership::Invite;
    if (aInvite != bInvite)
        return aInvite ? -1 : 1;
    if (aInvite) {
        if (int c = newerFirst(ka, kb); c != 0)
            return c;
        return compareNames(ka, kb);
    }
    if (a.isFavourite != b.isFavourite)
        return a.isFavourite ? -1 : 1;
    if (a.isFavourite) {
        if (options.keepPinnedOrder) {
            if (int c = ascending(a.favouriteOrder.value_or(0.5), b.favouriteOrder.value_or(0.5)); c != 0)
                return c;
        }
        if (int c = newerFirst(ka, kb); c != 0)
            return c;
        return compareNames(ka, kb);
    }
    if (options.deprioritizeMuted && a.isMuted != b.isMuted)
        return a.isMuted ? 1 : -1;
    switch (options.mode) {
    case ChatRoomSortMode::latestActivity:
        if (int c = newerFirst(ka, kb); c != 0)
            return c;
        if (a.hasUnread() != b.hasUnread())
            return a.hasUnread() ? -1 : 1;
        if (int c = ascending(b.unreadCount, a.unreadCount); c != 0)
            return c;
        break;
    case ChatRoomSortMode::unreadFirst:
        if (int c = ascending(unreadBucket(a), unreadBucket(b)); c != 0)
            return c;
        if (int c = newerFirst(ka, kb); c != 0)
            return c;
        if (int c = ascending(b.highlightCount, a.highlightCount); c != 0)
            return c;
        if (int c = ascending(b.unreadCount, a.unreadCount); c != 0)
            return c;
        break;
    case ChatRoomSortMode::directFirst:
        if (a.isDirect != b.isDirect)
            return a.isDirect ? -1 : 1;
        if (int c = newerFirst(ka, kb); c != 0)
            return c;
        break;
    case ChatRoomSortMode::managedGroupsFirst:
        if (int c = ascending(managementTier(a), managementTier(b)); c != 0)
            return c;
        if (int c = newerFirst(ka, kb); c != 0)
            return c;
        break;
    case ChatRoomSortMode::alphabetical:
        break;
    }
    return compareNames(ka, kb);
}

} // namespace

QString ChatRoomSorter::effectiveTitle(const RoomInfo& room)
{
    const RoomTitle title = resolveRoomTitle(room);
    if (title.source != RoomTitleSource::fallback)
        return title.text;
    const QString name = room.name.trimmed();
    if (!name.isEmpty() && !name.startsWith(u'!'))
        return name;
    return title.text;
}

QDateTime ChatRoomSorter::effectiveTime(const RoomInfo& room)
{
    if (room.lastActivityTime)
        return *room.lastActivityTime;
    if (room.lastMessageTime)
        return *room.lastMessageTime;
    return QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
}

int ChatRoomSorter::compare(const RoomInfo& a, const RoomInfo& b, const ChatRoomSortOptions& options)
{
    return compareKeys(keyOf(a), keyOf(b), options);
}

void ChatRoomSorter::sort(std::vector<RoomInfo>& rooms, const ChatRoomSortOptions& options)
{
    std::vector<SortKey> keys;
    keys.reserve(rooms.size());
    for (const auto& room : rooms)
        keys.push_back(keyOf(room));
    std::sort(keys.begin(), keys.end(),
        [&](const SortKey& a, const SortKey& b) { return compareKeys(a, b, options) < 0; });
    std::vector<RoomInfo> ordered;
    ordered.reserve(rooms.size());
    for (const auto& key : keys)
        ordered.push_back(std::move(*const_cast<RoomInfo*>(key.room)));
    rooms = std::move(ordered);
}

} // namespace zv
