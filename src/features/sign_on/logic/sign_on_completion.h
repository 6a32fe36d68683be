#pragma once

namespace zv {

namespace platform::router {
class Router;
}
namespace platform::state {
class ProviderContainer;
}

// After a sign-in on the sign-on callback page: every account-bound provider is rebuilt for the new account,
// the wide-window shell forgets its selected room and shows all chats, and the router goes to the main shell.
void completeSignOnNavigation(platform::state::ProviderContainer& providers, platform::router::Router* router);

} // namespace zv
