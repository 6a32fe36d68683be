#pragma once

#include "core/matrix/sliding_room_list.h"
#include "features/room_list_controls/quick_room_filter.h"

#include <QString>

#include <vector>

namespace zv {

// Which rows of the fast room list a room list shows for a search text and a quick filter, and whether it
// shows the invite header above the invites.
struct ChatListRows
{
    // Indexes into the list, in the order shown (after the header when there is one).
    std::vector<int> rows;
    bool inviteHeader = false;
    int inviteCount = 0;
    // The list has no row at all (the empty view), or none passes the search and filter (the filtered-empty view).
    bool empty = false;
    bool filteredEmpty = false;

    friend bool operator==(const ChatListRows&, const ChatListRows&) = default;
};

// The search text as the list matches it: trimmed and lower-cased.
QString chatListQuery(const QString& text);

// A real room matches on its title, else on its preview; a placeholder on its name. An empty query matches
// every row.
bool matchesChatListSearch(const SlidingRoomListItem& item, const QString& query);

// The rows for `query` (as chatListQuery gives it) under `filter`: rows that match the search and pass the
// filter (placeholders only under `all`); with invites, no query and a filter other than `invites`, the invites
// first under the header, then the other rows.
ChatListRows chatListRows(const std::vector<SlidingRoomListItem>& items, const QString& query,
    QuickRoomFilter filter);

} // namespace zv
