#include "core/l10n/l10n_catalogues.h"
#include "features/room_list_controls/quick_room_filter.h"

#include "tests/support/case_names.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

using test::CaseName;
using F = QuickRoomFilter;

struct Facts
{
    bool invite = false;
    int unread = 0;
    bool markedUnread = false;
    int highlight = 0;
    bool direct = false;
    bool favourite = false;
};

RoomInfo roomWith(const Facts& facts, const QString& id = u"!r:x"_s)
{
    RoomInfo room;
    room.roomId = id;
    room.membership = facts.invite ? matrix::Membership::Invite : matrix::Membership::Join;
    room.unreadCount = facts.unread;
    room.highlightCount = facts.highlight;
    room.isUnread = facts.unread > 0 || facts.markedUnread;
    room.isDirect = facts.direct;
    room.isFavourite = facts.favourite;
    return room;
}

struct RuleCase
{
    const char* what;
    Facts facts;
    std::vector<F> passes; // every filter but these rejects the room
};

class QuickRoomFilterRule : public ::testing::TestWithParam<RuleCase> {};

TEST_P(QuickRoomFilterRule, LetsThroughExactlyTheFiltersTheRoomBelongsTo)
{
    const RoomInfo room = roomWith(GetParam().facts);
    for (const F filter : kQuickRoomFilters) {
        const bool expected = std::find(GetParam().passes.begin(), GetParam().passes.end(), filter)
            != GetParam().passes.end();
        EXPECT_EQ(passesQuickRoomFilter(filter, room), expected) << debugText(filter).toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Table, QuickRoomFilterRule, ::testing::Values(
    RuleCase{"ReadGroup", {}, {F::all, F::groups}},
    RuleCase{"GroupWithNotifications", {.unread = 2}, {F::all, F::unread, F::groups}},
    RuleCase{"DirectMarkedUnreadWithoutCount", {.markedUnread = true, .direct = true}, {F::all, F::unread, F::direct}},
    RuleCase{"HighlightOnlyIsNotUnread", {.highlight = 3}, {F::all, F::groups}},
    RuleCase{"InviteIsUnreadAndAnInvite", {.invite = true, .direct = true}, {F::all, F::unread, F::direct, F::invites}},
    RuleCase{"PinnedGroup", {.favourite = true}, {F::all, F::groups, F::pinned}}),
    CaseName());

TEST(QuickRoomFilterRule, CountWithoutTheFlagPasses)
{
    RoomInfo room = roomWith({});
    room.unreadCount = 1; // a record whose flag lags behind its count
    EXPECT_TRUE(passesQuickRoomFilter(F::unread, room));
}

TEST(QuickRoomFilterCounts, EveryInviteAlsoCountsAsUnread)
{
    const std::vector<RoomInfo> rooms{roomWith({.invite = true}, u"!i1:x"_s), roomWith({.invite = true}, u"!i2:x"_s),
        roomWith({.markedUnread = true}, u"!m:x"_s), roomWith({.highlight = 4}, u"!h:x"_s), roomWith({}, u"!r:x"_s)};
    EXPECT_EQ(QuickRoomFilterCounts::from(rooms), (QuickRoomFilterCounts{3, 2}));

    // The same records held by pointer, as lists that share them with the room service do.
    std::vector<std::shared_ptr<const RoomInfo>> shared;
    for (const RoomInfo& room : rooms)
        shared.push_back(std::make_shared<const RoomInfo>(room));
    EXPECT_EQ(QuickRoomFilterCounts::from(shared), (QuickRoomFilterCounts{3, 2}));
}

struct OfferedCase
{
    const char* what;
    F current;
    QuickRoomFilterCounts counts;
    bool offersInvites;
};

class OfferedQuickRoomFilters : public ::testing::TestWithParam<OfferedCase> {};

TEST_P(OfferedQuickRoomFilters, LeaveOutInvitesOnlyWhenNoneWaitsAndItIsNotSelected)
{
    std::vector<F> expected{F::all, F::unread, F::direct, F::groups, F::pinned};
    if (GetParam().offersInvites)
        expected.push_back(F::invites);
    EXPECT_EQ(offeredQuickRoomFilters(GetParam().current, GetParam().counts), expected);
}

INSTANTIATE_TEST_SUITE_P(Table, OfferedQuickRoomFilters, ::testing::Values(
    OfferedCase{"NoInvitesUnderAll", F::all, {0, 0}, false},
    OfferedCase{"NoInvitesUnderUnread", F::unread, {5, 0}, false},
    OfferedCase{"OneInvite", F::all, {1, 1}, true},
    // The last invitation was accepted elsewhere while its filter was selected.
    OfferedCase{"InvitesSelectedWithNoneLeft", F::invites, {0, 0}, true}),
    CaseName());

struct CountTextCase
{
    const char* what;
    std::optional<int> count;
    const char* text;
};

class RoomCountLabels : public ::testing::TestWithParam<CountTextCase> {};

TEST_P(RoomCountLabels, WriteTheCountInParenthesesAndCapItAt99Plus)
{
    EXPECT_EQ(labelWithRoomCount(u"Chưa đọc"_s, GetParam().count), QString::fromUtf8(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(Table, RoomCountLabels, ::testing::Values(
    CountTextCase{"NoCount", std::nullopt, "Chưa đọc"},
    CountTextCase{"Zero", 0, "Chưa đọc"},
    CountTextCase{"One", 1, "Chưa đọc (1)"},
    CountTextCase{"Twelve", 12, "Chưa đọc (12)"},
    CountTextCase{"NinetyNine", 99, "Chưa đọc (99)"},
    CountTextCase{"Hundred", 100, "Chưa đọc (99+)"},
    CountTextCase{"Thousands", 4321, "Chưa đọc (99+)"}),
    CaseName());

TEST(QuickRoomFilterChipCount, OnlyUnreadAndInvitesCarryACount)
{
    const QuickRoomFilterCounts counts{7, 2};
    for (const F filter : kQuickRoomFilters) {
        const std::optional<int> expected = filter == F::unread ? std::optional(7)
            : filter == F::invites                             ? std::optional(2)
                                                               : std::nullopt;
        EXPECT_EQ(quickRoomFilterChipCount(filter, counts), expected) << debugText(filter).toStdString();
    }
}

struct LanguageCase
{
    const char* what;
    const char* locale;
    F filter;
    const char* label;
    const char* emptyMessage;
};

class QuickRoomFilterTexts : public ::testing::TestWithParam<LanguageCase> {};

TEST_P(QuickRoomFilterTexts, FollowTheCatalogueLanguage)
{
    const L10n& l10n = lookupL10n(QString::fromLatin1(GetParam().locale));
    EXPECT_EQ(localizedLabel(GetParam().filter, l10n), QString::fromUtf8(GetParam().label));
    EXPECT_EQ(localizedEmptyMessage(GetParam().filter, l10n), QString::fromUtf8(GetParam().emptyMessage));
    // The header menu's label stays Vietnamese in every language.
    EXPECT_EQ(fixedLabel(GetParam().filter), localizedLabel(GetParam().filter, lookupL10n(u"vi"_s)));
}

INSTANTIATE_TEST_SUITE_P(Table, QuickRoomFilterTexts, ::testing::Values(
    LanguageCase{"Vietnamese", "vi", F::unread, "Chưa đọc", "Bạn đã đọc hết tin nhắn"},
    LanguageCase{"Chinese", "zh", F::pinned, "已置顶", "暂无置顶会话"},
    LanguageCase{"Khmer", "km", F::invites, "ការអញ្ជើញ", "គ្មានការអញ្ជើញទេ"},
    LanguageCase{"English", "en", F::groups, "Groups", "No group conversations yet"},
    LanguageCase{"EnglishWithRegion", "en_US", F::direct, "Direct", "No direct conversations yet"}),
    CaseName());

TEST(QuickRoomFilterTexts, NamesAndLogTexts)
{
    EXPECT_EQ(toString(F::pinned), u"pinned"_s);
    EXPECT_EQ(debugText(F::invites), u"QuickRoomFilter.invites"_s);
}

TEST(MarkAllRoomsReadResult, SaysHowManyRoomsWereMarked)
{
    EXPECT_EQ(markAllRoomsReadResultText(0), u"Tất cả cuộc trò chuyện đã được đánh dấu đã đọc"_s);
    EXPECT_EQ(markAllRoomsReadResultText(3), u"✓ Đã đánh dấu 3 cuộc trò chuyện là đã đọc"_s);
}

} // namespace
} // namespace zv
