#include "core/matrix/rooms/chat_room_sorter.h"

#include "core/matrix/providers/room_presentation.h"
#include "core/utils/vietnamese_text.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <numeric>
#include <optional>

namespace zv {

namespace {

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

    // Whether the entry was worked out from the same fields as the record's. A field equal in text but not in
    // data is taken over from the record: records are copies of one another, so the next comparison of that
    // field is by identity, without comparing characters.
    bool matches(const RoomInfo& room)
    {
        return isDirect == room.isDirect && adopt(name, room.name) && adopt(explicitRoomName, room.explicitRoomName)
            && adopt(directPeerDisplayName, room.directPeerDisplayName) && adopt(canonicalAlias, room.canonicalAlias)
            && adopt(heroes, room.heroes);
    }

private:
    static bool shares(const QString& a, const QString& b)
    {
        return a.constData() == b.constData() && a.size() == b.size();
    }
    static bool shares(const std::optional<QString>& a, const std::optional<QString>& b)
    {
        return a.has_value() == b.has_value() && (!a || shares(*a, *b));
    }
    static bool shares(const QStringList& a, const QStringList& b)
    {
        return a.constData() == b.constData() && a.size() == b.size();
    }
    template <class T>
    static bool adopt(T& mine, const T& theirs)
    {
        if (shares(mine, theirs))
            return true;
        if (!(mine == theirs))
            return false;
        mine = theirs;
        return true;
    }
};

constexpr qsizetype kTitleCacheLimit = 50'000;

QHash<QString, TitleEntry>& titleCache()
{
    thread_local QHash<QString, TitleEntry> cache;
    return cache;
}

// The title entry of the record. With `retired`, the caller holds views of entries' titles: an entry replaced
// here is kept there instead of freed, and the cache is not emptied (the caller makes room beforehand).
const TitleEntry& titleOf(const RoomInfo& room, std::vector<TitleEntry>* retired = nullptr)
{
    auto& cache = titleCache();
    const auto found = cache.find(room.roomId);
    if (found != cache.end()) {
        if (found->matches(room))
            return *found;
        if (retired)
            retired->push_back(*found);
    }
    if (!retired && cache.size() >= kTitleCacheLimit)
        cache.clear();
    TitleEntry entry{room.name, room.explicitRoomName, room.directPeerDisplayName, room.canonicalAlias, room.heroes,
        room.isDirect, ChatRoomSorter::effectiveTitle(room), {}};
    entry.foldedTitle = VietnameseText::fold(entry.title);
    return *cache.insert(room.roomId, std::move(entry));
}

template <class T>
int ascending(const T& a, const T& b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

using Key = ChatRoomSorter::Key;
// A key whose texts are views: of the record's id and of the title cache's entry, both held during one sort.
using ViewKey = ChatRoomSorter::BasicKey<QStringView>;

// The folded titles in code-unit order, as QString::compare orders them. The first differing word of the heads
// decides: a difference past the shorter title's end is its zero padding against a character of the longer one,
// and a title that is a prefix of the other goes first.
template <class K>
int compareFolded(const K& a, const K& b)
{
    for (std::size_t i = 0; i < a.foldedHead.size(); ++i) {
        if (a.foldedHead[i] != b.foldedHead[i])
            return a.foldedHead[i] < b.foldedHead[i] ? -1 : 1;
    }
    if (std::min(a.foldedTitle.size(), b.foldedTitle.size()) < K::kHeadLength) // one title ended inside the head
        return ascending(a.foldedTitle.size(), b.foldedTitle.size());
    return a.foldedTitle.compare(b.foldedTitle);
}

template <class K>
int compareNames(const K& a, const K& b)
{
    if (int c = compareFolded(a, b); c != 0)
        return c;
    if (int c = a.title.compare(b.title); c != 0)
        return c;
    return a.roomId.compare(b.roomId);
}

template <class K>
int newerFirst(const K& a, const K& b)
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

template <class K>
int compareKeys(const K& a, const K& b, const ChatRoomSortOptions& options)
{
    if (a.isInvite != b.isInvite)
        return a.isInvite ? -1 : 1;
    if (a.isInvite) {
        if (int c = newerFirst(a, b); c != 0)
            return c;
        return compareNames(a, b);
    }
    if (a.isFavourite != b.isFavourite)
        return a.isFavourite ? -1 : 1;
    if (a.isFavourite) {
        if (options.keepPinnedOrder) {
            if (int c = ascending(a.favouriteOrder, b.favouriteOrder); c != 0)
                return c;
        }
        if (int c = newerFirst(a, b); c != 0)
            return c;
        return compareNames(a, b);
    }
    if (options.deprioritizeMuted && a.isMuted != b.isMuted)
        return a.isMuted ? 1 : -1;
    switch (options.mode) {
    case ChatRoomSortMode::latestActivity:
        if (int c = newerFirst(a, b); c != 0)
            return c;
        if (a.hasUnread != b.hasUnread)
            return a.hasUnread ? -1 : 1;
        if (int c = ascending(b.unreadCount, a.unreadCount); c != 0)
            return c;
        break;
    case ChatRoomSortMode::unreadFirst:
        if (int c = ascending(a.unreadBucket, b.unreadBucket); c != 0)
            return c;
        if (int c = newerFirst(a, b); c != 0)
            return c;
        if (int c = ascending(b.highlightCount, a.highlightCount); c != 0)
            return c;
        if (int c = ascending(b.unreadCount, a.unreadCount); c != 0)
            return c;
        break;
    case ChatRoomSortMode::directFirst:
        if (a.isDirect != b.isDirect)
            return a.isDirect ? -1 : 1;
        if (int c = newerFirst(a, b); c != 0)
            return c;
        break;
    case ChatRoomSortMode::managedGroupsFirst:
        if (int c = ascending(a.managementTier, b.managementTier); c != 0)
            return c;
        if (int c = newerFirst(a, b); c != 0)
            return c;
        break;
    case ChatRoomSortMode::alphabetical:
        break;
    }
    return compareNames(a, b);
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

namespace {

template <class K>
K keyWith(const RoomInfo& room, const TitleEntry& title, bool withTier)
{
    K key;
    key.roomId = room.roomId;
    key.title = title.title;
    key.foldedTitle = title.foldedTitle;
    const auto* folded = title.foldedTitle.utf16();
    const qsizetype head = std::min(title.foldedTitle.size(), K::kHeadLength);
    for (qsizetype i = 0; i < head; ++i)
        key.foldedHead[std::size_t(i / 4)] |= quint64(folded[i]) << (48 - 16 * (i % 4));
    if (room.lastActivityTime)
        key.time = room.lastActivityTime->toMSecsSinceEpoch();
    else if (room.lastMessageTime)
        key.time = room.lastMessageTime->toMSecsSinceEpoch();
    key.favouriteOrder = room.favouriteOrder.value_or(0.5);
    key.unreadCount = room.unreadCount;
    key.highlightCount = room.highlightCount;
    key.unreadBucket = unreadBucket(room);
    if (withTier)
        key.managementTier = managementTier(room);
    key.isInvite = room.membership == matrix::Membership::Invite;
    key.isFavourite = room.isFavourite;
    key.isMuted = room.isMuted;
    key.isDirect = room.isDirect;
    key.hasUnread = room.hasUnread();
    return key;
}

// Puts rooms[order[i]] at position i, moving each record once along the cycles of the permutation: a second
// list of records would be allocated, faulted in and freed on every sort. `order` is spent.
void placeInOrder(std::vector<RoomInfo>& rooms, std::vector<std::uint32_t>& order)
{
    constexpr auto kPlaced = std::numeric_limits<std::uint32_t>::max();
    for (std::uint32_t start = 0; start < order.size(); ++start) {
        if (order[start] == kPlaced || order[start] == start)
            continue;
        RoomInfo held = std::move(rooms[start]);
        std::uint32_t at = start;
        while (order[at] != start) {
            const std::uint32_t from = order[at];
            rooms[at] = std::move(rooms[from]);
            order[at] = kPlaced;
            at = from;
        }
        rooms[at] = std::move(held);
        order[at] = kPlaced;
    }
}

} // namespace

ChatRoomSorter::Key ChatRoomSorter::keyOf(const RoomInfo& room)
{
    return keyWith<Key>(room, titleOf(room), false);
}

bool ChatRoomSorter::readsManagementTier(const ChatRoomSortOptions& options)
{
    return options.mode == ChatRoomSortMode::managedGroupsFirst;
}

void ChatRoomSorter::settleManagementTier(Key& key, const RoomInfo& room)
{
    if (key.managementTier == kUnsettledTier)
        key.managementTier = managementTier(room);
}

int ChatRoomSorter::compare(const RoomInfo& a, const RoomInfo& b, const ChatRoomSortOptions& options)
{
    const bool withTier = readsManagementTier(options);
    const Key first = keyWith<Key>(a, titleOf(a), withTier);
    const Key second = keyWith<Key>(b, titleOf(b), withTier);
    return compareKeys(first, second, options);
}

int ChatRoomSorter::compare(const Key& a, const Key& b, const ChatRoomSortOptions& options)
{
    return compareKeys(a, b, options);
}

namespace {

// The order of the records in compare() order: the i-th index names the record that goes i-th; none when they
// are in that order already.
template <class Rooms>
std::optional<std::vector<std::uint32_t>> sortOrder(const Rooms& rooms, const ChatRoomSortOptions& options)
{
    // The keys view the records' ids and the cached titles instead of sharing them: no reference counts are
    // touched per record. Until the sort ends the cache is not emptied and replaced entries stay in `retired`.
    auto& cache = titleCache();
    if (cache.size() + qsizetype(rooms.size()) > kTitleCacheLimit)
        cache.clear();
    std::vector<TitleEntry> retired;
    std::vector<ViewKey> keys;
    keys.reserve(rooms.size());
    const bool withTier = ChatRoomSorter::readsManagementTier(options);
    for (const auto& room : rooms)
        keys.push_back(keyWith<ViewKey>(room, titleOf(room, &retired), withTier));
    // A list handed on in the order it came in (the room service's list under the user's own options) is
    // already sorted: the order is total, so one pass over its neighbours tells.
    if (std::is_sorted(keys.begin(), keys.end(),
            [&](const ViewKey& a, const ViewKey& b) { return compareKeys(a, b, options) < 0; }))
        return std::nullopt;
    std::vector<std::uint32_t> order(rooms.size());
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(),
        [&](std::uint32_t a, std::uint32_t b) { return compareKeys(keys[a], keys[b], options) < 0; });
    return order;
}

} // namespace

void ChatRoomSorter::sort(std::vector<RoomInfo>& rooms, const ChatRoomSortOptions& options)
{
    if (auto order = sortOrder(rooms, options))
        placeInOrder(rooms, *order);
}

RoomInfoList ChatRoomSorter::sorted(const RoomInfoList& rooms, const ChatRoomSortOptions& options)
{
    const auto order = sortOrder(rooms, options);
    if (!order)
        return rooms;
    std::vector<RoomInfoList::Record> records;
    records.reserve(order->size());
    for (const auto index : *order)
        records.push_back(rooms.recordAt(index));
    return RoomInfoList(std::move(records));
}

std::vector<std::uint32_t> ChatRoomSorter::order(const std::vector<const Key*>& keys,
    const ChatRoomSortOptions& options)
{
    // Keys of views side by side: the comparisons read one array instead of following a pointer into each
    // record, and copying a key touches no reference counts.
    std::vector<ViewKey> views;
    views.reserve(keys.size());
    for (const Key* key : keys) {
        ViewKey view;
        view.roomId = key->roomId;
        view.title = key->title;
        view.foldedTitle = key->foldedTitle;
        view.foldedHead = key->foldedHead;
        view.time = key->time;
        view.favouriteOrder = key->favouriteOrder;
        view.unreadCount = key->unreadCount;
        view.highlightCount = key->highlightCount;
        view.unreadBucket = key->unreadBucket;
        view.managementTier = key->managementTier;
        view.isInvite = key->isInvite;
        view.isFavourite = key->isFavourite;
        view.isMuted = key->isMuted;
        view.isDirect = key->isDirect;
        view.hasUnread = key->hasUnread;
        views.push_back(view);
    }
    std::vector<std::uint32_t> order(keys.size());
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(),
        [&](std::uint32_t a, std::uint32_t b) { return compareKeys(views[a], views[b], options) < 0; });
    return order;
}

void ChatRoomSorter::sort(std::vector<RoomInfo>& rooms, std::vector<Key> keys, const ChatRoomSortOptions& options)
{
    // The keys are sorted through their indices: moving an index is cheaper than moving a key or a record.
    std::vector<std::uint32_t> order(rooms.size());
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(),
        [&](std::uint32_t a, std::uint32_t b) { return compareKeys(keys[a], keys[b], options) < 0; });
    placeInOrder(rooms, order);
}

} // namespace zv
