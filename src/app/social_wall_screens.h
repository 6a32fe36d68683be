#pragma once

#include <QString>

#include <memory>
#include <optional>

class QWidget;

namespace zv {

class ScreenRegistry;
class ShellServices;
struct SocialNotificationsDependencies;
struct SocialWallServices;

namespace platform::state {
class ProviderContainer;
}
namespace platform::router {
class Router;
}

// The social activity list on "/notifications/social" and the group wall "GroupSocialFeedScreen" (arguments
// groupId, groupName, openedFromChat, avatarUrl): over the process's social service, the room service's rows
// and the signed-in homeserver's media.
void registerSocialWallScreens(ScreenRegistry& screens, ShellServices& services);

// What the walls, strips and directory work with in the application.
std::shared_ptr<SocialWallServices> appSocialWallServices(platform::state::ProviderContainer& providers,
    const ScreenRegistry& screens, ShellServices& services, platform::router::Router* router);

// The bell of the feed and of a wall: the popover under `anchor` from 760 px wide, else "/notifications/social".
void openSocialNotifications(QWidget* context, QWidget* anchor, platform::state::ProviderContainer& providers,
    const ScreenRegistry& screens, platform::router::Router* router);

// Opens the wall of a room opened from its chat (the chat header, the room menu, the room information pane).
void openGroupWallFromChat(QWidget* context, const ScreenRegistry& screens,
    platform::state::ProviderContainer& providers, platform::router::Router* router, const QString& roomId,
    const QString& name, const std::optional<QString>& avatarUrl);

} // namespace zv
