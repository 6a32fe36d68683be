#include "core/matrix/rooms/chat_room_sort_options.h"
#include "platform/json/qt_json.h"

#include "tests/support/case_names.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

using test::CaseName;
using M = ChatRoomSortMode;

TEST(ChatRoomSortOptions, StoresCompactJsonInItsKeyOrder)
{
    EXPECT_EQ(ChatRoomSortOptions{M::unreadFirst}.toJsonText(),
        R"({"mode":"unreadFirst","keepPinnedOrder":true,"deprioritizeMuted":false})");
    EXPECT_EQ((ChatRoomSortOptions{M::managedGroupsFirst, false, true}.toJsonText()),
        R"({"mode":"managedGroupsFirst","keepPinnedOrder":false,"deprioritizeMuted":true})");
}

TEST(ChatRoomSortOptions, EveryModeSurvivesItsStoredForm)
{
    for (const M mode : kChatRoomSortModes) {
        for (const bool keep : {false, true}) {
            const ChatRoomSortOptions options{mode, keep, !keep};
            const auto parsed = platform::json::parseJson(QByteArray::fromStdString(options.toJsonText()));
            ASSERT_TRUE(parsed.has_value());
            EXPECT_EQ(ChatRoomSortOptions::fromJson(*parsed), options) << debugText(mode).toStdString();
        }
    }
}

struct ReadCase
{
    const char* what;
    const char* json;
    ChatRoomSortOptions expected;
};

class ChatRoomSortOptionsRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ChatRoomSortOptionsRead, FallsBackFieldByField)
{
    const auto parsed = platform::json::parseJson(QByteArrayView(GetParam().json));
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(ChatRoomSortOptions::fromJson(*parsed), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, ChatRoomSortOptionsRead, ::testing::Values(
    ReadCase{"Empty", "{}", {}},
    ReadCase{"UnknownModeAndTextSwitch", R"({"mode":"newestFirst","keepPinnedOrder":"false"})", {}},
    ReadCase{"ModeIsCaseSensitive", R"({"mode":"UnreadFirst","deprioritizeMuted":true})", {M::latestActivity, true, true}},
    ReadCase{"ModeThatIsNotAText", R"({"mode":2,"keepPinnedOrder":false})", {M::latestActivity, false, false}},
    ReadCase{"NumbersAreNotBooleans", R"({"mode":"alphabetical","keepPinnedOrder":0,"deprioritizeMuted":1})",
        {M::alphabetical, true, false}},
    ReadCase{"OtherKeysIgnored", R"({"deprioritizeMuted":true,"extra":[1],"mode":"directFirst"})",
        {M::directFirst, true, true}},
    ReadCase{"NotAnObject", R"(["unreadFirst"])", {}}),
    CaseName());

TEST(ChatRoomSortMode, ReadsOnlyExactNames)
{
    EXPECT_EQ(chatRoomSortModeFromName(u"managedGroupsFirst"_s), M::managedGroupsFirst);
    EXPECT_EQ(chatRoomSortModeFromName(u"alphabetical"_s), M::alphabetical);
    for (const QString& name : {QString(), u""_s, u"ALPHABETICAL"_s, u" alphabetical"_s, u"ChatRoomSortMode.alphabetical"_s})
        EXPECT_EQ(chatRoomSortModeFromName(name), M::latestActivity) << name.toStdString();
    EXPECT_EQ(debugText(M::directFirst), u"ChatRoomSortMode.directFirst"_s);
}

TEST(ChatRoomSortMode, EveryModeHasItsOwnIcon)
{
    for (const M a : kChatRoomSortModes) {
        for (const M b : kChatRoomSortModes) {
            if (a != b) {
                EXPECT_NE(lookOf(a).icon, lookOf(b).icon) << debugText(a).toStdString();
            }
        }
    }
}

struct BannerCase
{
    const char* what;
    ChatRoomSortOptions options;
    const char* label;
};

class ActiveBannerLabel : public ::testing::TestWithParam<BannerCase> {};

TEST_P(ActiveBannerLabel, NamesTheOrderInForce)
{
    EXPECT_EQ(GetParam().options.activeBannerLabel(), QString::fromUtf8(GetParam().label));
}

INSTANTIATE_TEST_SUITE_P(Table, ActiveBannerLabel, ::testing::Values(
    BannerCase{"Latest", {M::latestActivity}, "Mới nhất"},
    BannerCase{"LatestWithMutedDown", {M::latestActivity, true, true}, "Hạ ưu tiên phòng tắt thông báo"},
    BannerCase{"DirectFirst", {M::directFirst}, "Cá nhân (1-1) trước, Nhóm sau"},
    BannerCase{"DirectFirstWithMutedDown", {M::directFirst, false, true}, "Cá nhân trước · Hạ ưu tiên tắt TB"},
    BannerCase{"UnreadFirstWithMutedDown", {M::unreadFirst, true, true}, "Chưa đọc & @Tag · Hạ ưu tiên tắt TB"},
    BannerCase{"Alphabetical", {M::alphabetical, false}, "Tên cuộc hội thoại (A → Z)"}),
    CaseName());

TEST(ChatRoomSortOptions, DefaultsAndCopies)
{
    EXPECT_TRUE(ChatRoomSortOptions{}.isDefault());
    const ChatRoomSortOptions unpinned = ChatRoomSortOptions::defaults().copyWith(std::nullopt, false);
    EXPECT_FALSE(unpinned.isDefault());
    EXPECT_EQ(unpinned, (ChatRoomSortOptions{M::latestActivity, false, false}));
    EXPECT_EQ(unpinned.copyWith(M::alphabetical, std::nullopt, true), (ChatRoomSortOptions{M::alphabetical, false, true}));
}

struct KeyCase
{
    const char* what;
    std::optional<QString> userId;
    const char* key;
};

class ChatRoomSortKey : public ::testing::TestWithParam<KeyCase> {};

TEST_P(ChatRoomSortKey, TrimsTheUserIdAndOtherwiseKeepsIt)
{
    EXPECT_EQ(chatRoomSortPreferencesKey(GetParam().userId), QString::fromUtf8(GetParam().key));
}

INSTANTIATE_TEST_SUITE_P(Table, ChatRoomSortKey, ::testing::Values(
    KeyCase{"PlainId", u"@an:example.org"_s, "vanu_chat_room_sort_v1_@an:example.org"},
    KeyCase{"BlanksAround", u"  @an:example.org\t"_s, "vanu_chat_room_sort_v1_@an:example.org"},
    KeyCase{"NoUser", std::nullopt, "vanu_chat_room_sort_v1_guest"},
    KeyCase{"BlankId", u"   "_s, "vanu_chat_room_sort_v1_guest"}),
    CaseName());

} // namespace
} // namespace zv
