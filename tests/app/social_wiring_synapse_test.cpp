// The social service as the application wires it, over a real account on the local homeserver: the session's
// syncs start the own wall's upkeep (its push rules reach the server), each pusher registration has the push
// rules follow the user's current notification settings, and the notification settings screen's social
// switches write the social preference and the push rules.
#include "app/notification_push_setup.h"
#include "app/notification_wiring.h"
#include "app/screen_registry.h"
#include "core/notifications/push/push_notification_service.h"
#include "core/notifications/settings/notification_settings_service.h"
#include "features/notifications/screens/notification_settings_screen.h"
#include "platform/matrix/api/account_data_api.h"
#include "platform/matrix/api/push_api.h"
#include "platform/matrix/client/client.h"
#include "platform/router/route.h"
#include "tests/app/shell_over_account.h"
#include "tests/support/wait_until.h"

#include <QAbstractButton>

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

} // namespace
} // namespace zv
