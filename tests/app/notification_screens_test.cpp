// The notification screens as the app registers them: a post notification link shows the social post detail
// screen of that post and comment, and nothing while no such screen is registered.
#include "app/notification_wiring.h"
#include "app/screen_registry.h"
#include "core/matrix/session/matrix_service.h"
#include "platform/router/route.h"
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

} // namespace
} // namespace zv
