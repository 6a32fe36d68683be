// The room column's pipeline (search, quick filter, space, buckets) and the rows' time labels, as tables.
#include "core/l10n/l10n_catalogues.h"
#include "features/room_list/room_tile.h"
#include "features/workspace_rooms/room_pane_pipeline.h"
#include "features/workspace_rooms/web_room_row_delegate.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

// A room of the fixture below, by letter: i invitation, p favourite, f favourite invitation, d direct,
// j direct invitation, u unread (count 2), m marked unread, g plain group.
RoomInfo roomOf(char kind, int n)
{
    RoomInfo room;
    room.roomId = u"!%1%2:hs"_s.arg(QChar(kind)).arg(n);
    room.name = u"Phòng %1%2"_s.arg(QChar(kind)).arg(n);
    room.lastMessage = u"tin nhắn thường"_s;
    switch (kind) {
    case 'i': room.membership = matrix::Membership::Invite; break;
    case 'p': room.isFavourite = true; break;
    case 'f': room.isFavourite = true; room.membership = matrix::Membership::Invite; break;
    case 'd': room.isDirect = true; break;
    case 'j': room.isDirect = true; room.membership = matrix::Membership::Invite; break;
    case 'u': room.unreadCount = 2; room.isUnread = true; break;
    case 'm': room.isUnread = true; break;
    default: break;
    }
    return room;
}

RoomInfoList roomsOf(const char* kinds)
{
    std::vector<RoomInfo> rooms;
    int n = 0;
    for (const char* kind = kinds; *kind; ++kind)
        rooms.push_back(roomOf(*kind, n++));
    return RoomInfoList(std::move(rooms));
}

// What the list shows, one line per entry: "H:<title>" for a header, "-" for a gap, the room id otherwise;
// or "E:<text>" alone when nothing passed.
QStringList shown(const RoomPanePipelineResult& result)
{
    if (result.entries.empty())
        return {u"E:"_s + result.emptyText};
    QStringList lines;
    for (const RoomPaneEntry& entry : result.entries) {
        switch (entry.kind) {
        case RoomPaneEntry::Kind::header: lines.append(u"H:"_s + entry.headerText); break;
        case RoomPaneEntry::Kind::spacer: lines.append(u"-"_s); break;
        case RoomPaneEntry::Kind::room: lines.append(entry.room->roomId); break;
        }
    }
    return lines;
}

struct PipelineCase
{
    const char* name;
    const char* rooms;
    QuickRoomFilter filter;
    const char* query;
    // Comma-separated ids of the chosen space; nullptr for no space.
    const char* space;
    const char* language;
    std::vector<const char*> lines;
};

class RoomPanePipeline : public ::testing::TestWithParam<PipelineCase> {};

TEST_P(RoomPanePipeline, BucketsCountsGapsAndEmptyTexts)
{
    const PipelineCase& c = GetParam();
    const RoomInfoList rooms = roomsOf(c.rooms);
    std::optional<QSet<QString>> space;
    if (c.space) {
        space = QSet<QString>();
        for (const QString& id : QString::fromUtf8(c.space).split(u',', Qt::SkipEmptyParts))
            space->insert(id);
    }
    RoomSearchIndex index;
    const RoomPanePipelineResult result = runRoomPanePipeline({.rooms = &rooms, .filter = c.filter,
                                                               .query = QString::fromUtf8(c.query),
                                                               .spaceRoomIds = &space,
                                                               .l10n = &lookupL10n(QString::fromUtf8(c.language)),
                                                               .searchIndex = &index});
    QStringList expected;
    for (const char* line : c.lines)
        expected.append(QString::fromUtf8(line));
    EXPECT_EQ(shown(result), expected);
}

INSTANTIATE_TEST_SUITE_P(Table, RoomPanePipeline, ::testing::Values(
    PipelineCase{"AllWithoutBucketsHasNoHeader", "gd", QuickRoomFilter::all, "", nullptr, "vi", {"!g0:hs", "!d1:hs"}},
    PipelineCase{"AllWithOnlyFavouritesEndsWithoutGap", "pp", QuickRoomFilter::all, "", nullptr, "vi",
                 {"H:ĐÃ GHIM (2)", "!p0:hs", "!p1:hs"}},
    PipelineCase{"AllWithFavouritesAndOthers", "gpd", QuickRoomFilter::all, "", nullptr, "vi",
                 {"H:ĐÃ GHIM (1)", "!p1:hs", "-", "H:TẤT CẢ PHÒNG (2)", "!g0:hs", "!d2:hs"}},
    PipelineCase{"FavouriteInvitationGoesUnderInvitations", "fpg", QuickRoomFilter::all, "", nullptr, "vi",
                 {"H:LỜI MỜI MỚI (1)", "!f0:hs", "-", "H:ĐÃ GHIM (1)", "!p1:hs", "-", "H:TẤT CẢ PHÒNG (1)",
                  "!g2:hs"}},
    PipelineCase{"UnreadWithOneInvitationAndTwoUnread", "iumg", QuickRoomFilter::unread, "", nullptr, "vi",
                 {"H:LỜI MỜI MỚI (1)", "!i0:hs", "-", "H:CHƯA ĐỌC (2)", "!u1:hs", "!m2:hs"}},
    PipelineCase{"UnreadKeepsNoPinnedBucket", "pu", QuickRoomFilter::unread, "", nullptr, "vi", {"!u1:hs"}},
    PipelineCase{"InvitesInOneListWithoutHeader", "ifg", QuickRoomFilter::invites, "", nullptr, "vi",
                 {"!i0:hs", "!f1:hs"}},
    PipelineCase{"PinnedInOneListInvitationsIncluded", "pfgi", QuickRoomFilter::pinned, "", nullptr, "vi",
                 {"!p0:hs", "!f1:hs"}},
    PipelineCase{"DirectHeaderUnderInvitations", "jdgi", QuickRoomFilter::direct, "", nullptr, "vi",
                 {"H:LỜI MỜI MỚI (1)", "!j0:hs", "-", "H:CÁ NHÂN (1)", "!d1:hs"}},
    PipelineCase{"GroupsHeaderAfterPinned", "pgd", QuickRoomFilter::groups, "", nullptr, "en",
                 {"H:PINNED (1)", "!p0:hs", "-", "H:GROUP CHATS (1)", "!g1:hs"}},
    PipelineCase{"SpaceKeepsOnlyItsRooms", "gdp", QuickRoomFilter::all, "", "!d1:hs,!x:hs", "vi", {"!d1:hs"}},
    PipelineCase{"SpaceWithoutRoomsShowsTheFilterText", "gd", QuickRoomFilter::all, "", "", "vi",
                 {"E:Chưa có cuộc trò chuyện nào"}},
    PipelineCase{"UnreadEmptyText", "gd", QuickRoomFilter::unread, "", nullptr, "vi", {"E:Bạn đã đọc hết tin nhắn"}},
    PipelineCase{"SearchFoldsAccentsOfNames", "gdp", QuickRoomFilter::all, "phong d", nullptr, "vi", {"!d1:hs"}},
    PipelineCase{"SearchReadsLastMessages", "gd", QuickRoomFilter::all, "nhan thuong", nullptr, "vi",
                 {"!g0:hs", "!d1:hs"}},
    PipelineCase{"SearchWithoutMatch", "gd", QuickRoomFilter::all, "zz", nullptr, "vi",
                 {"E:Không tìm thấy kết quả phù hợp"}},
    PipelineCase{"SearchWithoutMatchInChinese", "gd", QuickRoomFilter::all, "zz", nullptr, "zh", {"E:未找到匹配结果"}},
    PipelineCase{"KhmerHeaders", "ig", QuickRoomFilter::all, "", nullptr, "km",
                 {"H:ការអញ្ជើញថ្មី (1)", "!i0:hs", "-", "H:បន្ទប់ទាំងអស់ (1)", "!g1:hs"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RoomPanePipelineRules, SearchIndexFoldsANewRecordOfTheSameRoomAfresh)
{
    RoomInfo room = roomOf('g', 0);
    RoomInfoList before({room});
    RoomSearchIndex index;
    const std::optional<QSet<QString>> noSpace;
    const auto run = [&](const RoomInfoList& rooms) {
        return runRoomPanePipeline({.rooms = &rooms, .filter = QuickRoomFilter::all, .query = u"báo cáo"_s,
                                    .spaceRoomIds = &noSpace, .l10n = nullptr, .searchIndex = &index})
            .roomCount;
    };
    EXPECT_EQ(run(before), 0);
    room.lastMessage = u"Bao cao quy 3"_s;
    const RoomInfoList after({room});
    index.retainOnly(after);
    EXPECT_EQ(run(after), 1);
}

// The marks of a room line: mention chip, count badge, dot and role badge.
struct LookCase
{
    const char* name;
    int unreadCount;
    int highlightCount;
    bool markedUnread;
    bool direct;
    int powerLevel;
    const char* mention;
    const char* count;
    bool dot;
    const char* role;
};

class RoomRowMarks : public ::testing::TestWithParam<LookCase> {};

TEST_P(RoomRowMarks, ShowWhatTheCountsAndLevelSay)
{
    const LookCase& c = GetParam();
    RoomInfo room = roomOf('g', 0);
    room.unreadCount = c.unreadCount;
    room.highlightCount = c.highlightCount;
    room.isUnread = c.markedUnread || c.unreadCount > 0;
    room.isDirect = c.direct;
    room.ownPowerLevel = c.powerLevel;
    const WebRoomRowLook look = WebRoomRowLook::of(room, QDateTime::currentDateTime(), nullptr);
    EXPECT_EQ(look.mentionChip, QString::fromUtf8(c.mention));
    EXPECT_EQ(look.countBadge, QString::fromUtf8(c.count));
    EXPECT_EQ(look.unreadDot, c.dot);
    EXPECT_EQ(look.roleBadge, QString::fromUtf8(c.role));
}

INSTANTIATE_TEST_SUITE_P(Table, RoomRowMarks, ::testing::Values(
    LookCase{"OneHighlight", 0, 1, false, false, 0, "@", "", false, ""},
    LookCase{"FortyTwoHighlights", 3, 42, false, false, 0, "@42", "3", false, ""},
    LookCase{"ManyHighlights", 0, 150, false, false, 0, "@99+", "", false, ""},
    LookCase{"NinetyNineUnread", 99, 0, false, false, 0, "", "99", false, ""},
    LookCase{"HundredUnread", 100, 0, false, false, 0, "", "99+", false, ""},
    LookCase{"MarkedUnreadShowsTheDot", 0, 0, true, false, 0, "", "", true, ""},
    LookCase{"ReadShowsNothing", 0, 0, false, false, 0, "", "", false, ""},
    LookCase{"Level49", 0, 0, false, false, 49, "", "", false, ""},
    LookCase{"Level50", 0, 0, false, false, 50, "", "", false, "🛡️ Mod"},
    LookCase{"Level99", 0, 0, false, false, 99, "", "", false, "🛡️ Mod"},
    LookCase{"Level100", 0, 0, false, false, 100, "", "", false, "👑 Admin"},
    LookCase{"DirectRoomHasNoRole", 0, 0, false, true, 100, "", "", false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RoomRowMarks, InvitationShowsItsTextsAndNoMention)
{
    RoomInfo room = roomOf('j', 0);
    room.highlightCount = 2;
    WebRoomRowLook look = WebRoomRowLook::of(room, QDateTime::currentDateTime(), nullptr);
    EXPECT_EQ(look.secondLine, u"Đã gửi lời mời trò chuyện"_s);
    EXPECT_EQ(look.invitationChip, u"Lời mời"_s);
    EXPECT_TRUE(look.mentionChip.isEmpty());
    room.isDirect = false;
    room.lastMessage.reset();
    look = WebRoomRowLook::of(room, QDateTime::currentDateTime(), &lookupL10n(u"en"_s));
    EXPECT_EQ(look.secondLine, u"Đã mời bạn tham gia nhóm"_s);
    EXPECT_EQ(look.invitationChip, u"Invite"_s);
    room.membership = matrix::Membership::Join;
    EXPECT_EQ(WebRoomRowLook::of(room, QDateTime::currentDateTime(), nullptr).secondLine, u"Chưa có tin nhắn"_s);
}

// Time labels on a fixed clock, in a zone whose spring day has 23 hours.
struct TimeCase
{
    const char* name;
    const char* now;  // local wall-clock time, ISO-8601
    const char* time; // local wall-clock time, ISO-8601
    const char* label;
};

class RowTimeLabel : public ::testing::TestWithParam<TimeCase>
{
protected:
    static void SetUpTestSuite()
    {
        const char* zone = std::getenv("TZ");
        savedZone_ = zone ? std::optional<std::string>(zone) : std::nullopt;
        setenv("TZ", "Europe/Berlin", 1);
        tzset();
    }
    static void TearDownTestSuite()
    {
        if (savedZone_)
            setenv("TZ", savedZone_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    static inline std::optional<std::string> savedZone_;
};

TEST_P(RowTimeLabel, FollowsTheCalendar)
{
    const TimeCase& c = GetParam();
    const QDateTime now = QDateTime::fromString(QString::fromUtf8(c.now), Qt::ISODate);
    const QDateTime time = QDateTime::fromString(QString::fromUtf8(c.time), Qt::ISODate);
    ASSERT_TRUE(now.isValid() && time.isValid());
    RoomInfo room = roomOf('g', 0);
    room.lastMessageTime = time;
    EXPECT_EQ(WebRoomRowLook::of(room, now, nullptr).timeLabel, QString::fromUtf8(c.label));
}

INSTANTIATE_TEST_SUITE_P(Table, RowTimeLabel, ::testing::Values(
    TimeCase{"ThirtySecondsAgo", "2026-06-10T12:00:00", "2026-06-10T11:59:30", "Vừa xong"},
    TimeCase{"FiveMinutesAgo", "2026-06-10T12:00:00", "2026-06-10T11:55:00", "5 phút"},
    TimeCase{"TenMinutesAgoBeforeMidnight", "2026-06-10T00:05:00", "2026-06-09T23:55:00", "Hôm qua"},
    TimeCase{"EarlierToday", "2026-06-10T12:00:00", "2026-06-10T08:07:00", "08:07"},
    TimeCase{"TwoMinutesAhead", "2026-06-10T12:00:00", "2026-06-10T12:02:00", "12:02"},
    TimeCase{"YesterdayAfterTheShortNight", "2026-03-30T09:00:00", "2026-03-29T10:00:00", "Hôm qua"},
    TimeCase{"TheDayBeforeTheShortNight", "2026-03-30T09:00:00", "2026-03-28T23:30:00", "một ngày trước"},
    TimeCase{"ThreeDaysAgo", "2026-06-10T12:00:00", "2026-06-07T12:00:00", "3 ngày trước"},
    TimeCase{"EightDaysAgoThisYear", "2026-06-10T12:00:00", "2026-06-02T12:00:00", "02/06"},
    TimeCase{"PreviousYear", "2026-01-03T12:00:00", "2025-12-20T12:00:00", "20/12/25"},
    TimeCase{"NextWeek", "2026-06-10T12:00:00", "2026-06-17T12:00:00", "17/06"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace zv
