#pragma once

namespace zv {

class AppRouter;
class ScreenRegistry;
struct RootWrappers;

namespace platform::state {
class ProviderContainer;
}

// The security set-up and restore screens under the names the route table uses.
void registerSecuritySetupScreens(ScreenRegistry& screens);

// The post-login encryption gate around the routed content; it pushes the key screens on the router.
void addEncryptionSetupGate(RootWrappers& wrappers, platform::state::ProviderContainer& providers, AppRouter& router);

} // namespace zv
