#pragma once

#include "features/contacts/user_profile_view.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class QWidget;

namespace zv {

class BottomNavSource;

class ScreenRegistry;

namespace platform::state {
class ProviderContainer;
}
namespace platform::router {
class Router;
}

// What a screen calls to open a person's profile card: UserProfileModal::show with what the screen knows.
using OpenProfileHook = std::function<void(QWidget* context, const QString& userId, const QString& displayName,
                                           const std::optional<QString>& avatarUrl, const QString& roomId)>;
OpenProfileHook openProfileHook();

// The profile view's services over the running application: the room service's one-to-one rules and room
// creation (resolved at each use, so a view made before sign-in works after it), the outgoing call screen, the
// social wall page and the social service's profile record.
UserProfileServices userProfileServices(platform::state::ProviderContainer& providers, const ScreenRegistry* screens,
                                        platform::router::Router* router);

// "BlockListScreen" and "UserProfilePage" (arguments "userId", "displayName", "avatarUrl", "roomId").
void registerContactsScreens(ScreenRegistry& screens);
// The counts the contacts screen's bottom bar shows (narrow windows): the shell's source, once the shell has one.
void setContactsScreenBadges(BottomNavSource* badges);

// Installs the profile hosts while it lives: UserProfileModal::show opens the dialog over wide windows and the
// page, over the window, on narrow ones.
class UserProfileHostsBinding : public QObject
{
    Q_OBJECT

public:
    UserProfileHostsBinding(platform::state::ProviderContainer& providers, platform::router::Router& router,
                            const ScreenRegistry& screens, QObject* parent = nullptr);
    ~UserProfileHostsBinding() override;
};

} // namespace zv
