#pragma once

#include "app/route_table.h"
#include "app/sign_in_redirect.h"

#include <QObject>
#include <QString>

#include <memory>

namespace zv {

class PendingSignOns;
class ScreenRegistry;
class SessionStateSource;

namespace platform::state {
class ProviderContainer;
}
namespace platform::router {
class Router;
}

// The application's one router: the route table, the sign-in redirect run on every navigation and on every
// change of the session state, and the "Page not found" page.
class AppRouter : public QObject
{
    Q_OBJECT

public:
    struct Dependencies {
        platform::state::ProviderContainer& providers;
        const ScreenRegistry& screens;
        SessionStateSource& session;
        PendingSignOns& signOns;
        QString defaultHomeserverUrl;
        OnboardingFlag onboarding = OnboardingFlag::fromService();
    };

    explicit AppRouter(Dependencies dependencies, QObject* parent = nullptr);
    ~AppRouter() override;

    platform::router::Router& router() { return *router_; }
    RouteTableContext& context() { return *context_; }

signals:
    // A link carried a login token outside the sign-on callback routes; it was dropped and nobody was signed in.
    void loginLinkRefused();

private:
    std::shared_ptr<RouteTableContext> context_;
    std::unique_ptr<platform::router::Router> router_;
};

} // namespace zv
