// The holder of the room-list order over the real preferences store (test-mode folders), without a room
// service: what it stores, what it reads back and what it leaves alone.
#include "core/matrix/providers/chat_room_sort_options_notifier.h"
#include "host/services/registrations.h"
#include "platform/prefs/preferences.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

using M = ChatRoomSortMode;

class ChatRoomSortOptionsNotifierTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host::registerPreferences(registry_.registrarFor(platform::names::preferences));
        platform::setRegistry(&registry_);
        for (const QString& key : prefs().keys())
            prefs().remove(key);
    }
    void TearDown() override { platform::setRegistry(nullptr); }

    static platform::prefs::Preferences prefs() { return platform::prefs::Preferences(); }

    platform::PlatformRegistry registry_;
};

TEST_F(ChatRoomSortOptionsNotifierTest, StoresEachChangeAsCompactJsonUnderTheTrimmedUserId)
{
    ChatRoomSortOptionsNotifier holder(u" @an:example.org "_s, nullptr);
    EXPECT_EQ(holder.value(), ChatRoomSortOptions::defaults());
    EXPECT_EQ(holder.preferencesKey(), u"vanu_chat_room_sort_v1_@an:example.org"_s);

    holder.setMode(M::unreadFirst);
    EXPECT_EQ(prefs().getRawString(holder.preferencesKey()),
        R"({"mode":"unreadFirst","keepPinnedOrder":true,"deprioritizeMuted":false})");
    holder.setKeepPinnedOrder(false);
    holder.setDeprioritizeMuted(true);
    EXPECT_EQ(prefs().getRawString(holder.preferencesKey(), {}, platform::prefs::Preferences::Read::Fresh),
        R"({"mode":"unreadFirst","keepPinnedOrder":false,"deprioritizeMuted":true})");

    // The same user's next holder (the next run of the application) starts with the stored choice.
    ChatRoomSortOptionsNotifier again(u"@an:example.org"_s, nullptr);
    EXPECT_EQ(again.value(), (ChatRoomSortOptions{M::unreadFirst, false, true}));
    // Another user, and nobody, keep their own.
    EXPECT_EQ(ChatRoomSortOptionsNotifier(u"@binh:example.org"_s, nullptr).value(), ChatRoomSortOptions::defaults());
    ChatRoomSortOptionsNotifier guest(std::nullopt, nullptr);
    EXPECT_EQ(guest.preferencesKey(), u"vanu_chat_room_sort_v1_guest"_s);
    EXPECT_EQ(guest.value(), ChatRoomSortOptions::defaults());

    again.resetToDefault();
    EXPECT_EQ(again.value(), ChatRoomSortOptions::defaults());
    EXPECT_EQ(ChatRoomSortOptionsNotifier(u"@an:example.org"_s, nullptr).value(), ChatRoomSortOptions::defaults());
}

TEST_F(ChatRoomSortOptionsNotifierTest, TheValueInForceChangesNothingAndTellsNobody)
{
    ChatRoomSortOptionsNotifier holder(u"@an:example.org"_s, nullptr);
    QSignalSpy changes(&holder, &platform::state::StateHolderBase::changed);
    holder.setMode(M::latestActivity);
    holder.setKeepPinnedOrder(true);
    holder.setDeprioritizeMuted(false);
    holder.update(ChatRoomSortOptions::defaults());
    holder.resetToDefault();
    EXPECT_EQ(changes.count(), 0);
    EXPECT_FALSE(prefs().contains(holder.preferencesKey()));

    holder.setMode(M::alphabetical);
    EXPECT_EQ(changes.count(), 1);
    prefs().remove(holder.preferencesKey());
    holder.setMode(M::alphabetical);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_FALSE(prefs().contains(holder.preferencesKey())) << "the same mode again is not stored again";
}

struct StoredCase
{
    const char* what;
    const char* stored;
    ChatRoomSortOptions expected;
};

class ChatRoomSortStoredText : public ChatRoomSortOptionsNotifierTest, public ::testing::WithParamInterface<StoredCase>
{
};

TEST_P(ChatRoomSortStoredText, LoadsWhatItCanAndIgnoresTheRest)
{
    prefs().setRawString(u"vanu_chat_room_sort_v1_@an:example.org"_s, GetParam().stored);
    EXPECT_EQ(ChatRoomSortOptionsNotifier(u"@an:example.org"_s, nullptr).value(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, ChatRoomSortStoredText, ::testing::Values(
    StoredCase{"UnknownModeAndTextSwitch", R"({"mode":"newest","keepPinnedOrder":"no","deprioritizeMuted":true})",
        {M::latestActivity, true, true}},
    StoredCase{"NotJson", "alphabetical", {}},
    StoredCase{"NotAnObject", R"(["alphabetical"])", {}},
    StoredCase{"Truncated", R"({"mode":"alphabetical")", {}}),
    [](const auto& info) { return std::string(info.param.what); });

} // namespace
} // namespace zv
