#include "features/room_list/chat_list_rows.h"

#include "core/utils/vietnamese_text.h"

#include <QSet>

namespace zv {

QString chatListQuery(const QString& text)
{
    return text.trimmed().toLower();
}

bool matchesChatListSearch(const SlidingRoomListItem& item, const QString& query)
{
    if (query.isEmpty())
        return true;
    if (!item.roomInfo)
        return VietnameseText::matches(item.displayName, query);
    return VietnameseText::matches(item.roomInfo->name, query)
        || VietnameseText::matches(item.roomInfo->lastMessage, query);
}

ChatListRows chatListRows(const std::vector<SlidingRoomListItem>& items, const QString& query,
                          QuickRoomFilter filter)
{
    ChatListRows result;
    if (items.empty()) {
        result.empty = true;
        return result;
    }
    std::vector<int> kept;
    kept.reserve(items.size());
    const bool filtering = !query.isEmpty() || filter != QuickRoomFilter::all;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const SlidingRoomListItem& item = items[i];
        if (filtering) {
            if (!matchesChatListSearch(item, query))
                continue;
            const bool passes = item.roomInfo ? passesQuickRoomFilter(filter, *item.roomInfo)
                                              : filter == QuickRoomFilter::all;
            if (!passes)
                continue;
        }
        kept.push_back(int(i));
    }
    if (kept.empty()) {
        result.filteredEmpty = true;
        return result;
    }
    const auto isInvite = [&items](int index) {
        const auto& info = items[std::size_t(index)].roomInfo;
        return info && info->membership == matrix::Membership::Invite;
    };
    std::vector<int> invites;
    for (int index : kept) {
        if (isInvite(index))
            invites.push_back(index);
    }
    result.inviteCount = int(invites.size());
    result.inviteHeader = !invites.empty() && query.isEmpty() && filter != QuickRoomFilter::invites;
    if (!result.inviteHeader) {
        result.rows = std::move(kept);
        return result;
    }
    QSet<QString> inviteIds;
    for (int index : invites)
        inviteIds.insert(items[std::size_t(index)].roomId);
    result.rows = invites;
    for (int index : kept) {
        if (!inviteIds.contains(items[std::size_t(index)].roomId))
            result.rows.push_back(index);
    }
    return result;
}

} // namespace zv
