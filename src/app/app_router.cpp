#include "app/app_router.h"

#include "app/session_state_source.h"
#include "platform/router/router.h"

namespace zv {

AppRouter::AppRouter(Dependencies dependencies, QObject* parent)
    : QObject(parent), context_(std::make_shared<RouteTableContext>())
{
    context_->providers = &dependencies.providers;
    context_->screens = &dependencies.screens;
    context_->signOns = &dependencies.signOns;
    context_->defaultHomeserverUrl = dependencies.defaultHomeserverUrl;

    platform::router::RouterConfig config;
    config.routes = buildRouteTable(context_);
    config.errorBuilder = pageNotFoundBuilder();
    SignInRedirect redirect(dependencies.session, std::move(dependencies.onboarding), [this] { emit loginLinkRefused(); });
    config.redirect = [redirect](const platform::router::RouteState& state) { return redirect(state); };
    router_ = std::make_unique<platform::router::Router>(std::move(config));
    context_->router = router_.get();
    router_->refreshOn(&dependencies.session, &SessionStateSource::stateChanged);
}

AppRouter::~AppRouter() = default;

} // namespace zv
