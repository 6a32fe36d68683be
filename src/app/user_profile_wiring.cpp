#include "app/user_profile_wiring.h"

#include "features/navigation/bottom_nav_source.h"

#include "app/call_screens_binding.h"
#include "app/screen_page_overlay.h"
#include "app/screen_registry.h"
#include "app/social_service_setup.h"
#include "core/matrix/providers/matrix_session_access.h"
#include "core/matrix/providers/matrix_session_providers.h"
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/rooms/room_creation.h"
#include "core/matrix/social_service/matrix_social_service.h"
#include "app/room_admin_wiring.h"
#include "features/contacts/block_list_screen.h"
#include "features/contacts/screens/add_friend_screen.h"
#include "features/contacts/screens/contact_detail_screen.h"
#include "features/contacts/screens/contacts_screen.h"
#include "features/contacts/screens/friend_screens.h"
#include "features/contacts/user_profile_modal.h"
#include "platform/matrix/model/room.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"

#include <QApplication>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

MatrixRoomServiceImpl* roomServiceImplOf(platform::state::ProviderContainer* providers)
{
    MatrixSessionAccess* session = providers->read(matrixServiceProvider);
    if (!session)
        return nullptr;
    return qobject_cast<MatrixRoomServiceImpl*>(session->roomService());
}

QCoro::Task<std::optional<QString>> createDirectRoom(platform::state::ProviderContainer* providers, QString userId)
{
    MatrixRoomServiceImpl* rooms = roomServiceImplOf(providers);
    if (!rooms)
        co_return std::nullopt;
    auto creating = rooms->creation().createDM(std::move(userId));
    QString roomId = co_await std::move(creating);
    if (roomId.isEmpty())
        co_return std::nullopt;
    co_return roomId;
}

std::optional<QString> nonEmpty(const QString& text)
{
    if (text.trimmed().isEmpty())
        return std::nullopt;
    return text;
}

UserProfilePage* presentProfilePage(QWidget* context, const ScreenRegistry& screens,
                                    platform::state::ProviderContainer& providers, platform::router::Router* router,
                                    const UserProfileView::Arguments& arguments)
{
    QVariantMap values{{u"userId"_s, arguments.userId}};
    if (arguments.displayName)
        values.insert(u"displayName"_s, *arguments.displayName);
    if (arguments.avatarUrl)
        values.insert(u"avatarUrl"_s, *arguments.avatarUrl);
    if (arguments.roomId)
        values.insert(u"roomId"_s, *arguments.roomId);
    ScreenPageOverlay* overlay = ScreenPageOverlay::show(context, screens, providers, router, u"UserProfilePage"_s, values);
    auto* page = overlay ? qobject_cast<UserProfilePage*>(overlay->page()) : nullptr;
    if (!page)
        return nullptr;
    QPointer<ScreenPageOverlay> shown = overlay;
    page->setCloseRoute([shown] {
        if (shown)
            shown->close();
    });
    return page;
}

std::optional<QString> argument(const QVariantMap& arguments, const QString& key)
{
    return nonEmpty(arguments.value(key).toString());
}

} // namespace

OpenProfileHook openProfileHook()
{
    return [](QWidget* context, const QString& userId, const QString& displayName,
              const std::optional<QString>& avatarUrl, const QString& roomId) {
        UserProfileModal::show(context, userId, nonEmpty(displayName), avatarUrl, nonEmpty(roomId));
    };
}

UserProfileServices userProfileServices(platform::state::ProviderContainer& providers, const ScreenRegistry* screens,
                                        platform::router::Router* router)
{
    platform::state::ProviderContainer* container = &providers;
    QPointer<platform::router::Router> target = router;
    UserProfileServices services;
    services.directRoom = [container](QString userId) { return createDirectRoom(container, std::move(userId)); };
    services.isDirectChatRoom = [container](const matrix::Room& room) {
        if (MatrixRoomServiceImpl* rooms = roomServiceImplOf(container))
            return rooms->isDirectChatRoom(room);
        return room.isDirectChat();
    };
    services.notifyRoomListChanged = [container] {
        if (MatrixRoomServiceImpl* rooms = roomServiceImplOf(container))
            rooms->notifyRoomListChanged();
    };
    services.openCall = [](QWidget* context, const ProfileCallRequest& request) {
        openOutgoingCallScreen(context, OutgoingCallRequest{.roomId = request.roomId,
                                                            .peerUserId = request.peerUserId,
                                                            .peerName = request.peerName,
                                                            .peerAvatarUrl = request.peerAvatarUrl,
                                                            .isVideo = request.isVideo});
    };
    // The wall opens as the room options open it: a page of the screen registry over the window.
    services.openSocialWall = [screens, container, target](QWidget* context, const QString& userId) {
        if (screens && context)
            ScreenPageOverlay::show(context, *screens, *container, target.data(), u"SocialProfileScreen"_s,
                                    {{u"userId"_s, userId}});
    };
    services.social = configuredSocialService().profileService();
    return services;
}

namespace {

// The shell owns the source: it is gone with the shell (a test's or a signed-out window's).
QPointer<BottomNavSource> contactsBadges;

} // namespace

void setContactsScreenBadges(BottomNavSource* badges)
{
    contactsBadges = badges;
}

void registerContactsScreens(ScreenRegistry& screens)
{
    screens.registerScreen(u"BlockListScreen"_s, [](const ScreenContext& context) -> QWidget* {
        return new BlockListScreen(context.providers, context.router);
    });
    const ScreenRegistry* registry = &screens;
    screens.registerScreen(u"ContactsScreen"_s, [registry](const ScreenContext& context) -> QWidget* {
        ContactsScreenServices services{
            .profile = userProfileServices(context.providers, registry, context.router),
            .hasScreen = [registry](const QString& screen) { return registry->contains(screen); },
        };
        services.badges = contactsBadges.data();
        return new ContactsScreen(context.providers, context.router, std::move(services));
    });
    screens.registerScreen(u"FriendListScreen"_s, [](const ScreenContext& context) -> QWidget* {
        return new FriendListScreen(context.providers, context.router);
    });
    screens.registerScreen(u"FriendRequestsScreen"_s, [](const ScreenContext& context) -> QWidget* {
        return new FriendRequestsScreen(context.providers, context.router);
    });
    screens.registerScreen(u"AddFriendScreen"_s, [registry](const ScreenContext& context) -> QWidget* {
        platform::state::ProviderContainer* providers = &context.providers;
        QPointer<platform::router::Router> router = context.router;
        AddFriendServices services;
        services.defaultServerName = defaultHomeserverDomain();
        // The wall opens as a page of the screen registry over the window.
        services.openSocialWall = [registry, providers, router](QWidget* from, const QString& userId) {
            ScreenPageOverlay::show(from, *registry, *providers, router.data(), u"SocialProfileScreen"_s,
                                    {{u"userId"_s, userId}});
        };
        return new AddFriendScreen(context.providers, context.router, std::move(services));
    });
    screens.registerScreen(u"ContactDetailScreen"_s, [registry](const ScreenContext& context) -> QWidget* {
        return new ContactDetailScreen(context.providers, context.router,
                                       userProfileServices(context.providers, registry, context.router),
                                       context.arguments.value(u"contactId"_s).toString());
    });
    screens.registerScreen(u"UserProfilePage"_s, [registry](const ScreenContext& context) -> QWidget* {
        const QString userId = context.arguments.value(u"userId"_s).toString();
        return new UserProfilePage(context.providers, context.router,
                                   userProfileServices(context.providers, registry, context.router),
                                   {.userId = userId,
                                    .displayName = argument(context.arguments, u"displayName"_s),
                                    .avatarUrl = argument(context.arguments, u"avatarUrl"_s),
                                    .roomId = argument(context.arguments, u"roomId"_s),
                                    .showCloseButton = false,
                                    .host = UserProfileHost::page});
    });
}

UserProfileHostsBinding::UserProfileHostsBinding(platform::state::ProviderContainer& providers,
                                                 platform::router::Router& router, const ScreenRegistry& screens,
                                                 QObject* parent)
    : QObject(parent)
{
    platform::state::ProviderContainer* container = &providers;
    QPointer<platform::router::Router> target = &router;
    const ScreenRegistry* registry = &screens;
    UserProfileHostServices services;
    services.providers = &providers;
    services.router = &router;
    services.profile = userProfileServices(providers, &screens, &router);
    services.presentPage = [registry, container, target](QWidget* context, const UserProfileView::Arguments& arguments) {
        return presentProfilePage(context, *registry, *container, target.data(), arguments);
    };
    UserProfileModal::install(std::move(services));
}

UserProfileHostsBinding::~UserProfileHostsBinding()
{
    UserProfileModal::uninstall();
}

} // namespace zv
