#pragma once

#include "core/matrix/rooms/room_info.h"
#include "features/workspace_rooms/room_options_menu.h"

#include <QPoint>

#include <functional>

class QWidget;

namespace zv {

class ScreenRegistry;
class ShellServices;
class WebWorkspaceController;

namespace platform::router {
class Router;
}
namespace platform::state {
class ProviderContainer;
}

// What the room options open in the running application: the walls and profiles as pages over the window, the
// floating bubble through the in-app banner bus, the room list actions of the process's room service.
RoomOptionsActions shellRoomOptionsActions(ShellServices& services, platform::state::ProviderContainer& providers,
                                           const ScreenRegistry* screens, platform::router::Router* router);

// The workspace's room list pane over the process's services.
QWidget* createShellRoomListPane(WebWorkspaceController& controller, ShellServices& services,
                                 platform::state::ProviderContainer& providers, const ScreenRegistry* screens,
                                 platform::router::Router* router);

// The narrow room list's options: the sheet with the room's preview card.
std::function<void(QWidget*, QPoint, const RoomInfo&)> narrowRoomOptionsOpener(
    ShellServices& services, platform::state::ProviderContainer& providers, const ScreenRegistry* screens,
    platform::router::Router* router);

} // namespace zv
