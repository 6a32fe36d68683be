// The notification screens as the app registers them: a post notification link shows the social post detail
// screen of that post and comment, and nothing while no such screen is registered; with the post screens
// registered it is the post detail itself.
#include "app/notification_wiring.h"
#include "app/post_screens.h"
#include "app/screen_registry.h"
#include "core/matrix/session/matrix_service.h"
#include "core/notifications/banners/in_app_notification_service.h"
#include "features/social/post_detail/post_detail_screen.h"
#include "features/social/state/feed_notifier.h"
#include "host/services/registrations.h"
#include "platform/router/route.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"
#include "platform/state/provider_container.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

TEST(NotificationScreens, PostNotificationIsThePostDetailScreenOfItsPostAndComment)
{
    MatrixService matrix{MatrixService::Dependencies{}};
    ScreenRegistry screens;
    NotificationWiring::registerScreens(screens, matrix);
    platform::state::ProviderContainer providers;
    platform::router::RouteState route;
    const auto contextWith = [&](QVariantMap arguments) {
        return ScreenContext{providers, nullptr, route, std::move(arguments), QSize(800, 600)};
    };
    const QVariantMap withComment{{u"postId"_s, u"p1"_s}, {u"commentId"_s, u"c2"_s}};
    EXPECT_EQ(screens.build(u"PostNotificationScreen"_s, contextWith(withComment)), nullptr) << "not found yet";

    QVariantMap given;
    screens.registerScreen(u"PostDetailScreen"_s, [&given](const ScreenContext& context) -> QWidget* {
        given = context.arguments;
        return new QWidget;
    });
    std::unique_ptr<QWidget> shown(screens.build(u"PostNotificationScreen"_s, contextWith(withComment)));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(given, withComment);
    shown.reset(screens.build(u"PostNotificationScreen"_s, contextWith({})));
    EXPECT_EQ(given, (QVariantMap{{u"postId"_s, QString()}}));
}

TEST(NotificationScreens, APostNotificationOpensTheRegisteredPostDetailOnItsComment)
{
    platform::PlatformRegistry registry;
    host::registerPreferences(registry.registrarFor(platform::names::preferences));
    platform::setRegistry(&registry);
    MatrixService matrix{MatrixService::Dependencies{}};
    ScreenRegistry screens;
    NotificationWiring::registerScreens(screens, matrix);
    registerPostScreens(screens);
    platform::state::ProviderContainer providers;
    platform::router::RouteState route;
    route.location = u"/notifications/post/p1?commentId=c2"_s;
    const ScreenContext context{providers, nullptr, route,
        QVariantMap{{u"postId"_s, u"p1"_s}, {u"commentId"_s, u"c2"_s}}, QSize(800, 600)};
    std::unique_ptr<QWidget> shown(screens.build(u"PostNotificationScreen"_s, context));
    auto* detail = qobject_cast<PostDetailScreen*>(shown.get());
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->effectivePostId(), u"p1"_s);
    EXPECT_EQ(detail->highlightedCommentId(), u"c2"_s);
    EXPECT_EQ(detail->sortLabel(), u"Tất cả bình luận"_s);
    // The post is on screen: the banner bus hears of it, and forgets it when the screen goes.
    EXPECT_EQ(InAppNotificationService::instance().activePostId, u"p1"_s);
    shown.reset();
    EXPECT_FALSE(InAppNotificationService::instance().activePostId);
    providers.invalidate(feedProvider);
    platform::setRegistry(nullptr);
}

} // namespace
} // namespace zv
