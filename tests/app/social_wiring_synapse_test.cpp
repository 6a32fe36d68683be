// The social service as the application wires it, over a real account on the local homeserver: the session's
// syncs start the own wall's upkeep (its push rules reach the server), each pusher registration has the push
// rules follow the user's current notification settings, the notification settings screen's social switches
// write the social preference and the push rules, and a tap on a notification of a social wall knows the wall.
#include "app/notification_presentation_setup.h"
#include "app/notification_push_setup.h"
#include "app/notification_wiring.h"
#include "app/screen_registry.h"
#include "core/notifications/payload/notification_tap_handler.h"
#include "core/notifications/push/push_notification_service.h"
#include "core/notifications/settings/notification_settings_service.h"
#include "features/notifications/screens/notification_settings_screen.h"
#include "platform/matrix/api/account_data_api.h"
#include "platform/matrix/api/event_api.h"
#include "platform/matrix/api/push_api.h"
#include "platform/matrix/api/room_api.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/room.h"
#include "platform/router/route.h"
#include "tests/app/shell_over_account.h"
#include "tests/support/wait_until.h"

#include <QAbstractButton>
#include <QUrl>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

class SocialWiring : public test::ShellOverAccountFixture
{
protected:
    // The enabled flag of the user's override rule as the server holds it; none while there is no such rule.
    std::optional<bool> ruleEnabled(MatrixService& service, const char* ruleId)
    {
        const auto rules = test::runTask(matrix::getPushRules(service.currentClient()->api()));
        const matrix::PushRule* rule = rules.find(matrix::PushRuleKind::Override, QString::fromLatin1(ruleId));
        if (!rule)
            return std::nullopt;
        return rule->enabled;
    }

    // The first sync has started the upkeep, which put the rules up with the settings of that moment.
    void waitForTheSyncsRules(MatrixService& service)
    {
        ASSERT_TRUE(test::waitUntil(
            [&] { return ruleEnabled(service, "im.vanu.social.targeted_reaction") == std::optional<bool>(true); }, 30s));
    }
};

TEST_F(SocialWiring, TheSessionsSyncsPutTheSocialPushRulesOnTheServer)
{
    const test::TestUser user = test::runTask(test::registerUser(u"wiring-sync"_s), 60s);
    MatrixService& service = signIn(user);
    waitForTheSyncsRules(service);
    EXPECT_EQ(ruleEnabled(service, "im.vanu.social.targeted_mention"), std::optional<bool>(true));
}

TEST_F(SocialWiring, APusherRegistrationHasThePushRulesFollowTheCurrentSettings)
{
    const test::TestUser user = test::runTask(test::registerUser(u"wiring-pusher"_s), 60s);
    MatrixService& service = signIn(user);
    waitForTheSyncsRules(service);

    // Changed settings that nothing has applied yet: the next sync is within the upkeep's ten minutes.
    NotificationSettings settings = NotificationSettingsService::instance().getSettingsForUser(user.userId);
    settings.enableSocialReactions = false;
    test::runTask(NotificationSettingsService::instance().updateSettings(settings, user.userId));

    NotificationPushSetup push(service);
    test::runTask(push.initializePushNotifications(), 60s);
    ASSERT_EQ(push.push().pusherState(), MatrixPusherRegistrationState::registered);
    EXPECT_TRUE(test::waitUntil(
        [&] { return ruleEnabled(service, "im.vanu.social.targeted_reaction") == std::optional<bool>(false); }, 20s));
    EXPECT_EQ(ruleEnabled(service, "im.vanu.social.targeted_mention"), std::optional<bool>(true));
}

TEST_F(SocialWiring, TheSettingsScreensSocialSwitchesReachTheAccountDataAndThePushRules)
{
    const test::TestUser user = test::runTask(test::registerUser(u"wiring-screen"_s), 60s);
    MatrixService& service = signIn(user);
    waitForTheSyncsRules(service);

    ScreenRegistry screens;
    NotificationWiring::registerScreens(screens, service);
    platform::router::RouteState route;
    std::unique_ptr<QWidget> built(
        screens.build(u"NotificationSettingsScreen"_s, ScreenContext{providers_, nullptr, route, {}, QSize(720, 900)}));
    auto* screen = qobject_cast<NotificationSettingsScreen*>(built.get());
    ASSERT_NE(screen, nullptr);
    screen->resize(720, 900);
    screen->show();
    ASSERT_TRUE(test::waitUntil([&] { return !screen->isLoading(); }));
    const auto toggle = [&](const QString& title) {
        QAbstractButton* button = screen->switchFor(title);
        ASSERT_NE(button, nullptr) << title.toStdString();
        button->click();
    };

    toggle(u"Bài viết mới từ bạn bè & người theo dõi"_s);
    EXPECT_TRUE(test::waitUntil([&] {
        try {
            const auto stored = test::runTask(matrix::getAccountData(service.currentClient()->api(), user.userId,
                u"im.vanu.social.preferences"_s));
            return stored.is_object() && stored.value("notify_new_posts", true) == false;
        } catch (const std::exception&) {
            return false; // not written yet
        }
    }, 20s));

    toggle(u"Bình luận & Phản hồi"_s);
    toggle(u"Nhắc tên (@mention) trên Dadu vu"_s);
    EXPECT_TRUE(test::waitUntil(
        [&] { return ruleEnabled(service, "im.vanu.social.targeted_mention") == std::optional<bool>(false); }, 20s));
    EXPECT_EQ(ruleEnabled(service, "im.vanu.social.targeted_reaction"), std::optional<bool>(true));
}

TEST_F(SocialWiring, ATapOnANotificationOfASocialWallOpensThePostNotAChat)
{
    const test::TestUser user = test::runTask(test::registerUser(u"wiring-tap"_s), 60s);
    MatrixService& service = signIn(user);
    matrix::Client* client = service.currentClient();
    matrix::CreateRoomOptions wall;
    wall.preset = matrix::RoomPreset::PublicChat;
    wall.initialState.push_back({u"app.social.partition"_s, QString(),
        {{"partition", "public"}, {"owner", user.userId.toStdString()}, {"version", "1.0"}}});
    const QString wallId = test::runTask(matrix::createRoom(client->api(), std::move(wall)));
    const QString postId = test::runTask(matrix::sendEvent(client->api(), wallId, u"app.social.post"_s,
        matrix::Client::newTransactionId(),
        nlohmann::ordered_json{{"msgtype", "m.text"}, {"body", "tin"}, {"im.vanu.post", {{"content", "tin"}}}}));
    ASSERT_TRUE(test::waitUntil([&] {
        const auto room = service.currentClient()->room(wallId);
        return room && room->state(u"app.social.partition"_s);
    }, 20s));

    NotificationPayload payload;
    payload.roomId = wallId;
    payload.eventId = postId;
    const auto encoded = [](const QString& text) { return QString::fromUtf8(QUrl::toPercentEncoding(text)); };
    const std::optional<QString> route = NotificationPresentationSetup::instance().taps().resolveNavigationTarget(payload);
    EXPECT_EQ(route.value_or(QString()).toStdString(),
        (u"/posts/"_s + encoded(postId) + u"?roomId="_s + encoded(wallId)).toStdString());
}

} // namespace
} // namespace zv
