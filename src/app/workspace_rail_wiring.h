#pragma once

#include "features/workspace_rail/workspace_rail_services.h"
#include "shared/widgets/scaffold/workspace_services.h"

#include <QPointer>

#include <functional>

class QWidget;

namespace zv {

class ScreenRegistry;
class ShellServices;

namespace platform::router {
class Router;
}
namespace platform::state {
class ProviderContainer;
}

// Opens the account switcher over a widget: the sheet over the process's Matrix service, whose add-account
// entry shows the sign-in screen as a page over the window and whose last removal goes to "/login".
std::function<void(QWidget*)> accountSwitcherOpener(ShellServices& services, platform::state::ProviderContainer& providers,
                                                    platform::router::Router* router, const ScreenRegistry& screens);

// The navigation rail over the shell's services; the settings dashboard and the room list header get its account
// switcher. Without a router the rail opens no locations of its own.
QWidget* createWorkspaceRail(ShellServices& services, platform::state::ProviderContainer& providers,
                             platform::router::Router* router, const ScreenRegistry& screens, const RailInputs& inputs);

} // namespace zv
