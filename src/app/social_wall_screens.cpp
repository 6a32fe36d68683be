#include "app/social_wall_screens.h"

#include "app/client_room_feed.h"
#include "app/feed_screens.h"
#include "app/screen_page_overlay.h"
#include "app/screen_registry.h"
#include "app/shell_services.h"
#include "app/social_service_setup.h"
#include "core/matrix/profiles/matrix_profile_service.h"
#include "core/matrix/profiles/profile_session.h"
#include "core/matrix/room_service.h"
#include "core/matrix/session/matrix_service.h"
#include "core/matrix/social_service/matrix_social_service.h"
#include "features/social/notifications/social_notifications_screen.h"
#include "features/social/walls/group_social_feed_screen.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"

#include <QPointer>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

class CurrentProfileSession final : public ProfileSession
{
public:
    matrix::Client* currentClient() const override { return MatrixService::instance().currentClient(); }
};

// The page overlay a widget is shown in, if any.
ScreenPageOverlay* overlayOf(QWidget* widget)
{
    for (QWidget* at = widget; at; at = at->parentWidget())
        if (auto* overlay = qobject_cast<ScreenPageOverlay*>(at))
            return overlay;
    return nullptr;
}

// Opens what a notification points to. Inside a page overlay (a wall) the screen goes over it as a page of its
// own, since a route would show beneath it; elsewhere the router goes there.
void openTarget(QWidget* context, const SocialNotificationTarget& target, const ScreenRegistry& screens,
                platform::state::ProviderContainer& providers, platform::router::Router* router)
{
    // A target whose screen the application does not hold yet does nothing (rather than "Page not found").
    if (!screens.contains(target.profileUserId.isEmpty() ? u"PostDetailScreen"_s : u"SocialProfileScreen"_s))
        return;
    if (context && overlayOf(context)) {
        if (!target.profileUserId.isEmpty()) {
            ScreenPageOverlay::show(context, screens, providers, router, u"SocialProfileScreen"_s,
                                    {{u"userId"_s, target.profileUserId}});
            return;
        }
        QVariantMap arguments{{u"postId"_s, target.postId}};
        if (target.commentId)
            arguments.insert(u"commentId"_s, *target.commentId);
        if (!target.roomId.isEmpty())
            arguments.insert(u"roomId"_s, target.roomId);
        ScreenPageOverlay::show(context, screens, providers, router, u"PostDetailScreen"_s, arguments);
        return;
    }
    if (router)
        router->push(socialNotificationLocation(target));
}

SocialNotificationsDependencies notificationDependencies(platform::state::ProviderContainer& providers,
    const ScreenRegistry& screens, platform::router::Router* router)
{
    auto* container = &providers;
    const ScreenRegistry* registry = &screens;
    QPointer<platform::router::Router> target = router;
    SocialNotificationsDependencies dependencies;
    dependencies.providers = container;
    dependencies.open = [container, registry, target](QWidget* context, const SocialNotificationTarget& to) {
        openTarget(context, to, *registry, *container, target.data());
    };
    if (screens.contains(u"NotificationSettingsScreen"_s)) {
        dependencies.openSettings = [container, registry, target](QWidget* context) {
            ScreenPageOverlay::show(context, *registry, *container, target.data(), u"NotificationSettingsScreen"_s, {});
        };
    }
    dependencies.openFullScreen = [container, registry, target](QWidget* context) {
        if (context && overlayOf(context)) {
            ScreenPageOverlay::show(context, *registry, *container, target.data(), u"SocialNotificationsScreen"_s, {});
            return;
        }
        if (target)
            target->push(u"/notifications/social"_s);
    };
    dependencies.people.resolveName = [](const QString& userId) {
        return configuredSocialService().resolveUserDisplayName(userId);
    };
    dependencies.people.cachedAvatar = [](const QString& userId) {
        return configuredSocialService().getCachedAvatarUrl(userId);
    };
    return dependencies;
}

} // namespace

void openSocialNotifications(QWidget* context, QWidget* anchor, platform::state::ProviderContainer& providers,
    const ScreenRegistry& screens, platform::router::Router* router)
{
    SocialNotificationsPopover::openOrNavigate(context, anchor, notificationDependencies(providers, screens, router));
}

std::shared_ptr<SocialWallServices> appSocialWallServices(platform::state::ProviderContainer& providers,
    const ScreenRegistry& screens, ShellServices& services, platform::router::Router* router)
{
    auto* container = &providers;
    const ScreenRegistry* registry = &screens;
    QPointer<platform::router::Router> target = router;
    QPointer<MatrixRoomService> rooms = &services.rooms().roomService();
    auto wall = std::make_shared<SocialWallServices>();
    wall->providers = container;
    wall->social = &configuredSocialService();
    wall->rooms = [rooms]() -> std::vector<RoomInfo> { return rooms ? rooms->getRooms() : std::vector<RoomInfo>(); };
    auto profiles = std::make_shared<MatrixProfileService>(MatrixProfileService::Dependencies{
        .session = std::make_shared<CurrentProfileSession>(),
        .identities = nullptr,
        .defaultHomeserverUrl = QUrl(MatrixService::instance().defaultHomeserverUrl())});
    wall->mxcToHttp = [profiles](const std::optional<QString>& mxc) { return profiles->mxcToNullableHttpUrl(mxc); };
    wall->searchUsers = [profiles](QString query) { return profiles->searchUsers(std::move(query)); };
    wall->fetchPicture = feedPictureFetch();
    wall->canOpen = [registry](const QString& screen) { return registry->contains(screen); };
    wall->openScreen = [container, registry, target](QWidget* context, const QString& screen,
                                                     const QVariantMap& arguments) {
        ScreenPageOverlay::show(context, *registry, *container, target.data(), screen, arguments);
    };
    wall->push = [target](const QString& location) {
        if (target)
            target->push(location);
    };
    wall->closePage = [target](QWidget* screen) {
        if (ScreenPageOverlay* overlay = overlayOf(screen))
            overlay->close();
        else if (target)
            target->pop();
    };
    wall->openNotifications = [container, registry, target](QWidget* context, QWidget* anchor) {
        openSocialNotifications(context, anchor, *container, *registry, target.data());
    };
    return wall;
}

void openGroupWallFromChat(QWidget* context, const ScreenRegistry& screens,
    platform::state::ProviderContainer& providers, platform::router::Router* router, const QString& roomId,
    const QString& name, const std::optional<QString>& avatarUrl)
{
    QVariantMap arguments{{u"groupId"_s, roomId}, {u"groupName"_s, name}, {u"openedFromChat"_s, true}};
    if (avatarUrl)
        arguments.insert(u"avatarUrl"_s, *avatarUrl);
    ScreenPageOverlay::show(context, screens, providers, router, u"GroupSocialFeedScreen"_s, arguments);
}

void registerSocialWallScreens(ScreenRegistry& screens, ShellServices& services)
{
    const ScreenRegistry* registry = &screens;
    ShellServices* shell = &services;
    screens.registerScreen(u"SocialNotificationsScreen"_s, [registry](const ScreenContext& context) -> QWidget* {
        return new SocialNotificationsScreen(notificationDependencies(context.providers, *registry, context.router));
    });
    screens.registerScreen(u"GroupSocialFeedScreen"_s, [registry, shell](const ScreenContext& context) -> QWidget* {
        GroupWallArguments arguments;
        arguments.groupId = context.arguments.value(u"groupId"_s).toString();
        arguments.groupName = context.arguments.value(u"groupName"_s).toString();
        arguments.openedFromChat = context.arguments.value(u"openedFromChat"_s).toBool();
        const QString avatar = context.arguments.value(u"avatarUrl"_s).toString();
        if (!avatar.isEmpty())
            arguments.avatarUrl = avatar;
        return new GroupSocialFeedScreen(appSocialWallServices(context.providers, *registry, *shell, context.router),
                                         std::move(arguments));
    });
}

} // namespace zv
