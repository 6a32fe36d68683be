#pragma once

#include "core/matrix/rooms/room_info_list.h"
#include "features/room_list_controls/quick_room_filter.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace zv {

class L10n;

// One line of the workspace's room list: a room, the title of a bucket, or the gap between two buckets.
struct RoomPaneEntry
{
    enum class Kind { room, header, spacer };

    Kind kind = Kind::room;
    // "room:<id>", "header:<bucket>" or "spacer:<bucket>": stable while the line means the same thing.
    QString key;
    RoomInfoList::Record room;  // the room of a room line
    QString headerText;         // the title of a header line, its count included
    bool invitationsHeader = false;

    friend bool operator==(const RoomPaneEntry&, const RoomPaneEntry&) = default;
};

// The folded name and last-message text of each room, kept between keystrokes: a search walks thousands of
// rooms per key, and folding their texts again each time is most of its cost. A record is folded once while
// it lives; a new record of the same room (after a sync) is folded afresh.
class RoomSearchIndex
{
public:
    // Whether the room's name or last message holds `foldedQuery` (VietnameseText::fold of the query).
    bool matches(const RoomInfoList::Record& room, const QString& foldedQuery);
    // Folds the texts of every room not folded yet (the pane does it when the search box takes the focus, so
    // that the first key finds them folded).
    void warm(const RoomInfoList& rooms);
    // Drops the texts of records no longer in `rooms`.
    void retainOnly(const RoomInfoList& rooms);

private:
    struct Folded
    {
        RoomInfoList::Record record; // keeps the key's address valid
        QString name;
        QString lastMessage;
    };
    const Folded& foldedOf(const RoomInfoList::Record& room);

    QHash<const RoomInfo*, Folded> folded_;
};

struct RoomPanePipelineInput
{
    // The rooms in the user's order.
    const RoomInfoList* rooms = nullptr;
    QuickRoomFilter filter = QuickRoomFilter::all;
    // The search text trimmed and lower-cased; empty: no search.
    QString query;
    // The rooms of the chosen space; none when no space is chosen.
    const std::optional<QSet<QString>>* spaceRoomIds = nullptr;
    // The catalogue of the bucket titles and the empty texts; Vietnamese without one.
    const L10n* l10n = nullptr;
    // Folded texts kept between runs; the run folds on its own without one.
    RoomSearchIndex* searchIndex = nullptr;
};

struct RoomPanePipelineResult
{
    std::vector<RoomPaneEntry> entries;
    // The one text shown instead of the list when no room passed; empty otherwise.
    QString emptyText;
    int roomCount = 0;
};

// One pass over the rooms in their order: search, quick filter, space, then the invitations, pinned and other
// buckets with their titles and gaps. Invitations have a bucket of their own unless the filter lists
// invitations or pinned rooms only; pinned rooms have one under all, direct and groups.
RoomPanePipelineResult runRoomPanePipeline(const RoomPanePipelineInput& input);

// The bucket titles: the four-language opening, the count and ")".
QString invitationsHeaderText(int count, const L10n* l10n);
QString pinnedHeaderText(int count, const L10n* l10n);
QString restHeaderText(QuickRoomFilter filter, int count, const L10n* l10n);
QString noSearchMatchText(const L10n* l10n);
// The catalogue the pane's four-language labels pick from: the given one, else the Vietnamese one.
const L10n& paneCatalogue(const L10n* l10n);

} // namespace zv
