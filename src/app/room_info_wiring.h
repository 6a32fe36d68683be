#pragma once

#include "shared/widgets/scaffold/workspace_services.h"

#include <QString>

#include <functional>

class QWidget;

namespace zv {

class ScreenRegistry;
class ShellServices;

namespace platform::state {
class ProviderContainer;
}
namespace platform::router {
class Router;
}

// The room info tab of the workspace's right pane for `inputs.roomId`, over the process's room administration
// (read from `providers`), the shell's room information services and the server administration's extended
// profiles. Its settings and add-member controls open the room settings and add-member dialogs; a direct chat
// started from a member's menu is made (or found) by the room service and handed to `selectRoom`, which shows it
// in the workspace. A member's profile (the member menu's entry, the direct peer's card) opens through the mention
// actions the application installs, as a tap on that member's pill does. The "Tường nhóm" cell opens the room's
// group wall as a page through `screens` (none: it does nothing); the peer's wall and the contact rows belong to
// later parts of the application.
QWidget* makeRoomInfoTab(platform::state::ProviderContainer& providers, ShellServices& services,
    const RightPaneInputs& inputs, std::function<void(const QString& roomId)> selectRoom, QWidget* parent = nullptr,
    const ScreenRegistry* screens = nullptr, platform::router::Router* router = nullptr);

// The address of the web client that opens room links: the build setting ZV_WEB_CLIENT_BASE_URL; empty hides
// the room info tab's copy-link control.
QString webClientBaseUrl();

} // namespace zv
