#include "core/preferences/chat_preferences.h"
#include "core/preferences/chat_preferences_provider.h"
#include "core/preferences/chat_preferences_service.h"
#include "core/utils/chat_clock_format.h"
#include "host/services/settings_preferences.h"
#include "platform/prefs/preferences.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"
#include "platform/state/provider_container.h"
#include "tests/support/run_task.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

using test::runTask;

TEST(ChatPreferences, WritesAllElevenKeysInOrder)
{
    EXPECT_EQ(ChatPreferences{}.toJson().dump(),
        R"({"send_typing":true,"show_typing":true,"twelve_hour_time":false,"always_show_timestamps":false,)"
        R"("show_read_receipts":true,"show_join_leaves":true,"show_displayname_changes":true,)"
        R"("show_avatar_changes":true,"show_redactions":true,"big_emoji":true,"ctrl_enter_to_send":false})");
}

TEST(ChatPreferences, ReadsBooleansAndFallsBackToTheDefaultForAnythingElse)
{
    const auto read = ChatPreferences::fromJson(nlohmann::json::parse(
        R"({"show_typing":"false","send_typing":0,"twelve_hour_time":"true","big_emoji":false,"ctrl_enter_to_send":true})"));

    EXPECT_TRUE(read.showTypingNotifications);
    EXPECT_TRUE(read.sendTypingNotifications);
    EXPECT_FALSE(read.twelveHourTime);
    EXPECT_FALSE(read.enableBigEmoji);
    EXPECT_TRUE(read.ctrlEnterToSend);
    EXPECT_EQ(read.copyWith({.enableBigEmoji = true, .ctrlEnterToSend = false}), ChatPreferences{});
    const ChatPreferences flipped = ChatPreferences{}.copyWith({.twelveHourTime = true, .showRedactions = false});
    EXPECT_EQ(ChatPreferences::fromJson(nlohmann::json::parse(flipped.toJson().dump())), flipped);
}

TEST(ChatPreferences, StorageKeyTurnsEveryOtherCharacterIntoAnUnderscore)
{
    EXPECT_EQ(ChatPreferencesService::storageKeyFor(u" @alice.b:example.org "_s),
        u"vanu_chat_preferences_v1__alice_b_example_org"_s);
    EXPECT_EQ(ChatPreferencesService::storageKeyFor(u"@bé:x"_s), u"vanu_chat_preferences_v1__b__x"_s);
    EXPECT_EQ(ChatPreferencesService::storageKeyFor(u"  "_s), u"vanu_chat_preferences_v1_default"_s);
    EXPECT_EQ(ChatPreferencesService::storageKeyFor(std::nullopt), u"vanu_chat_preferences_v1_default"_s);
}

class ChatPreferencesServiceTest : public ::testing::Test
{
protected:
    QString stored(const QString& userId) const
    {
        return platform::prefs::Preferences(file_).getString(ChatPreferencesService::storageKeyFor(userId));
    }

    QTemporaryDir folder_;
    std::shared_ptr<host::SettingsPreferences> file_ =
        std::make_shared<host::SettingsPreferences>(folder_.filePath(u"preferences.ini"_s));
    ChatPreferencesService service_{file_};
    const QString alice_ = u"@alice:example.org"_s;
    const QString bob_ = u"@bob:example.org"_s;
    const ChatPreferences twelveHour_ = ChatPreferences{}.copyWith({.twelveHourTime = true});
    const ChatPreferences noEmoji_ = ChatPreferences{}.copyWith({.enableBigEmoji = false});
};

TEST_F(ChatPreferencesServiceTest, KeepsPreferencesPerUserAcrossServices)
{
    runTask(service_.loadForUser(alice_));
    runTask(service_.update(twelveHour_, alice_));
    runTask(service_.loadForUser(bob_));
    runTask(service_.update(noEmoji_, bob_));

    ChatPreferencesService restarted(file_);
    EXPECT_EQ(runTask(restarted.loadForUser(alice_)), twelveHour_);
    EXPECT_EQ(restarted.current(), twelveHour_);
    EXPECT_EQ(runTask(restarted.loadForUser(bob_)), noEmoji_);
    EXPECT_EQ(restarted.current(), noEmoji_);
    EXPECT_EQ(stored(alice_).toStdString(), twelveHour_.toJson().dump());
}

TEST_F(ChatPreferencesServiceTest, ClockOfTheActiveAccountFollowsItsTwelveHourChoice)
{
    const QDateTime afternoon(QDate(2026, 3, 1), QTime(13, 30), Qt::LocalTime);
    runTask(service_.loadForUser(alice_));
    EXPECT_EQ(ChatClockFormat::clockForActiveAccount(afternoon, service_), u"13:30"_s);
    runTask(service_.update(twelveHour_, alice_));
    EXPECT_EQ(ChatClockFormat::clockForActiveAccount(afternoon, service_), u"1:30 PM"_s);
    runTask(service_.loadForUser(bob_));
    EXPECT_EQ(ChatClockFormat::clockForActiveAccount(afternoon, service_), u"13:30"_s);
}

TEST_F(ChatPreferencesServiceTest, LoadPublishesTheCachedValueAtOnceThenTheStoredOne)
{
    runTask(service_.loadForUser(alice_));
    runTask(service_.update(twelveHour_, alice_));
    runTask(service_.loadForUser(bob_));
    // Another process changed alice's stored preferences meanwhile.
    platform::prefs::Preferences(file_).setRawString(ChatPreferencesService::storageKeyFor(alice_), noEmoji_.toJson().dump());
    QSignalSpy published(&service_, &ChatPreferencesService::changes);

    EXPECT_EQ(runTask(service_.loadForUser(alice_)), noEmoji_);

    ASSERT_EQ(published.size(), 2);
    EXPECT_EQ(published[0][0].value<ChatPreferences>(), twelveHour_);
    EXPECT_EQ(published[1][0].value<ChatPreferences>(), noEmoji_);
}

TEST_F(ChatPreferencesServiceTest, UpdateWithoutUserBeforeAnyLoadStoresUnderTheDefaultKey)
{
    runTask(service_.update(twelveHour_, std::nullopt));

    EXPECT_EQ(stored(u""_s).toStdString(), twelveHour_.toJson().dump());
    EXPECT_EQ(service_.current(), twelveHour_);
}

TEST_F(ChatPreferencesServiceTest, UpdateForAnotherUserIsStoredButNotPublished)
{
    runTask(service_.loadForUser(alice_));
    QSignalSpy published(&service_, &ChatPreferencesService::changes);

    runTask(service_.update(noEmoji_, bob_));

    EXPECT_EQ(published.size(), 0);
    EXPECT_EQ(service_.current(), ChatPreferences{});
    EXPECT_EQ(stored(bob_).toStdString(), noEmoji_.toJson().dump());
    EXPECT_EQ(runTask(service_.loadForUser(bob_)), noEmoji_);
}

TEST_F(ChatPreferencesServiceTest, ClearCacheGoesBackToTheDefaultsAndKeepsWhatIsStored)
{
    runTask(service_.loadForUser(alice_));
    runTask(service_.update(twelveHour_, alice_));

    service_.clearCache();

    EXPECT_EQ(service_.current(), ChatPreferences{});
    EXPECT_EQ(runTask(service_.loadForUser(alice_)), twelveHour_);
}

TEST_F(ChatPreferencesServiceTest, DamagedStoredTextKeepsTheLastKnownValue)
{
    runTask(service_.loadForUser(alice_));
    runTask(service_.update(twelveHour_, alice_));
    platform::prefs::Preferences(file_).setRawString(ChatPreferencesService::storageKeyFor(alice_), "{not json");

    EXPECT_EQ(runTask(service_.loadForUser(alice_)), twelveHour_);
    EXPECT_EQ(runTask(ChatPreferencesService(file_).loadForUser(alice_)), ChatPreferences{});

    platform::prefs::Preferences(file_).setRawString(ChatPreferencesService::storageKeyFor(alice_), "[1,2]");
    EXPECT_EQ(runTask(service_.loadForUser(alice_)), ChatPreferences{}) << "valid JSON of another shape is the defaults";
}

TEST(ChatPreferencesProvider, FollowsWhatTheServicePublishes)
{
    platform::PlatformRegistry registry;
    QTemporaryDir folder;
    registry.registrarFor(platform::names::preferences)
        .provide(std::make_shared<host::SettingsPreferences>(folder.filePath(u"p.ini"_s)));
    platform::setRegistry(&registry);
    auto& service = ChatPreferencesService::instance();
    service.clearCache();
    platform::state::ProviderContainer container;
    int notified = 0;
    auto subscription = container.listen(currentChatPreferencesProvider, [&] { ++notified; });
    EXPECT_EQ(container.read(currentChatPreferencesProvider), ChatPreferences{});

    const auto changed = ChatPreferences{}.copyWith({.ctrlEnterToSend = true});
    runTask(service.update(changed, u"@provider:example.org"_s));

    EXPECT_EQ(container.read(currentChatPreferencesProvider), changed);
    EXPECT_EQ(notified, 1);
    service.clearCache();
    EXPECT_EQ(container.read(currentChatPreferencesProvider), ChatPreferences{});
    platform::setRegistry(nullptr);
}

} // namespace
} // namespace zv
