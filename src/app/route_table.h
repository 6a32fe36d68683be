#pragma once

#include "platform/router/route.h"
#include "shared/widgets/scaffold/web_nav_section.h"

#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace zv {

class L10n;
class PendingSignOns;
class ScreenRegistry;

namespace platform::state {
class ProviderContainer;
}
namespace platform::router {
class Router;
}

// What the routes' page builders need besides the route state. Filled before the router exists; `router` is
// set once it does.
struct RouteTableContext {
    platform::state::ProviderContainer* providers = nullptr;
    const ScreenRegistry* screens = nullptr;
    PendingSignOns* signOns = nullptr;
    // The organisation's homeserver: the callback route's homeserver when no sign-on is claimed.
    QString defaultHomeserverUrl;
    platform::router::Router* router = nullptr;
    // The size of the view that shows the pages (the room route chooses its screen by it).
    std::function<QSize()> viewSize;
};

// Every location of the application, in matching order. A route shows the screen registered under its
// screen name with the arguments below, or the "Page not found" page while no feature has registered that
// screen. Argument names: "loginToken", "homeserverUrl", "addAccount", "homeserver", "coordinator",
// "deviceId", "initialTab", "roomId", "embedded", "header", "groupId", "postId", "commentId", "contactId",
// "userId", "name", "videoOn", "callerName", "imageBytes", "post", "initialIndex", "url". Screens inside the
// rail wrapper are handed to the registry's rail wrapper with their navigation section.
std::vector<platform::router::Route> buildRouteTable(std::shared_ptr<RouteTableContext> context);

// The page of a location that no route matches (and of a redirect chain that does not end).
platform::router::PageBuilder pageNotFoundBuilder();

// The recovery-key restore tab asked for by the "tab" query: "passphrase" or "1" give 1, "devices" or "2"
// give 2, anything else 0.
int recoveryKeyRestoreTab(const QString& tab);

// The name the sample call screen shows.
inline constexpr const char* kSampleCallerName = "Nguyễn Văn An";

} // namespace zv
