#include "app/workspace_rooms_wiring.h"

#include "app/client_room_feed.h"
#include "app/room_admin_wiring.h"
#include "app/screen_page_overlay.h"
#include "app/screen_registry.h"
#include "app/shell_services.h"
#include "app/user_profile_wiring.h"
#include "core/matrix/session/matrix_service.h"
#include "core/notifications/banners/in_app_notification_service.h"
#include "features/room_list/room_tile.h"
#include "features/workspace_rooms/web_room_list_pane.h"
#include "platform/router/router.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace zv {

RoomOptionsActions shellRoomOptionsActions(ShellServices& services, platform::state::ProviderContainer& providers,
                                           const ScreenRegistry* screens, platform::router::Router* router)
{
    QPointer<platform::router::Router> target = router;
    auto* container = &providers;
    ShellServices* shell = &services;
    const auto openPage = [screens, container, target](QWidget* context, const QString& screen,
                                                       const QVariantMap& arguments) {
        if (screens && context)
            ScreenPageOverlay::show(context, *screens, *container, target.data(), screen, arguments);
    };
    RoomOptionsActions actions;
    actions.services = services.roomList();
    actions.providers = &providers;
    actions.openSettings = [container](QWidget* context, const RoomInfo& room) {
        if (context)
            openRoomSettingsDialog(context, *container, room.roomId);
    };
    // "Xem thông tin liên hệ & Hồ sơ": the peer's profile card, opened from the room.
    actions.openProfile = [open = openProfileHook()](QWidget* context, const QString& userId, const RoomInfo& room) {
        open(context, userId, room.name, room.avatarUrl, room.roomId);
    };
    actions.openGroupWall = [openPage](QWidget* context, const RoomInfo& room) {
        QVariantMap arguments{{u"groupId"_s, room.roomId}, {u"groupName"_s, room.name}, {u"openedFromChat"_s, true}};
        if (room.avatarUrl)
            arguments.insert(u"avatarUrl"_s, *room.avatarUrl);
        openPage(context, u"GroupSocialFeedScreen"_s, arguments);
    };
    actions.openDiary = [openPage](QWidget* context, const QString& userId) {
        openPage(context, u"SocialProfileScreen"_s, {{u"userId"_s, userId}});
    };
    actions.openBubble = [](const RoomInfo& room) {
        InAppNotification bubble;
        bubble.id = u"bubble_"_s + room.roomId;
        bubble.title = room.name;
        bubble.body = room.lastMessage && !room.lastMessage->isEmpty() ? *room.lastMessage
                                                                      : u"Mở bong bóng trò chuyện nhanh"_s;
        bubble.roomId = room.roomId;
        bubble.roomName = room.name;
        InAppNotificationService::instance().notify(bubble);
    };
    actions.sessionGeneration = [shell] { return quint64(shell->rooms().matrix().sessionGeneration()); };
    return actions;
}

QWidget* createShellRoomListPane(WebWorkspaceController& controller, ShellServices& services,
                                 platform::state::ProviderContainer& providers, const ScreenRegistry* screens,
                                 platform::router::Router* router)
{
    QPointer<platform::router::Router> target = router;
    return new WebRoomListPane({.providers = providers,
                                .controller = controller,
                                .services = services.roomList(),
                                .push = [target](const QString& location) {
                                    if (target)
                                        target->push(location);
                                },
                                .options = shellRoomOptionsActions(services, providers, screens, router),
                                .now = {}});
}

std::function<void(QWidget*, QPoint, const RoomInfo&)> narrowRoomOptionsOpener(
    ShellServices& services, platform::state::ProviderContainer& providers, const ScreenRegistry* screens,
    platform::router::Router* router)
{
    const RoomOptionsActions actions = shellRoomOptionsActions(services, providers, screens, router);
    return [actions](QWidget* context, QPoint, const RoomInfo& room) {
        QPointer<QWidget> page = context;
        RoomOptionsMenu::showBottomSheet(
            context, [](const std::optional<QDateTime>& time) { return formatTime(time, QDateTime::currentDateTime()); },
            [page, room, actions] {
                if (page && actions.openSettings)
                    actions.openSettings(page, room);
            },
            room, actions);
    };
}

} // namespace zv
