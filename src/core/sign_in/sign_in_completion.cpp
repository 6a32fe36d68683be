#include "core/sign_in/sign_in_completion.h"

#include "core/matrix/providers/matrix_auth_notifier.h"
#include "core/matrix/providers/matrix_session_providers.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"

using namespace Qt::StringLiterals;

namespace zv {

namespace {

std::shared_ptr<AccountBoundRoomService>& installedRoomService()
{
    static std::shared_ptr<AccountBoundRoomService> service;
    return service;
}

const platform::state::ProviderBase*& installedFeedProvider()
{
    static const platform::state::ProviderBase* provider = nullptr;
    return provider;
}

SignInCompletion::ShellReset& installedShellReset()
{
    static SignInCompletion::ShellReset reset;
    return reset;
}

} // namespace

void SignInCompletion::setRoomService(std::shared_ptr<AccountBoundRoomService> service)
{
    installedRoomService() = std::move(service);
}

AccountBoundRoomService* SignInCompletion::roomService()
{
    return installedRoomService().get();
}

void SignInCompletion::setFeedProvider(const platform::state::ProviderBase* provider)
{
    installedFeedProvider() = provider;
}

void SignInCompletion::setShellReset(ShellReset reset)
{
    installedShellReset() = std::move(reset);
}

QList<const platform::state::ProviderBase*> SignInCompletion::accountBoundProviders()
{
    QList<const platform::state::ProviderBase*> providers{&matrixServiceProvider};
    if (const auto& rooms = installedRoomService())
        providers += rooms->accountBoundProviders();
    if (const platform::state::ProviderBase* feed = installedFeedProvider())
        providers += feed;
    providers += {&currentUserIdProvider, &matrixAuthProvider};
    return providers;
}

void SignInCompletion::resetAccountState(platform::state::ProviderContainer& providers)
{
    // Held for the call: the room subsystem may replace its service while it resets.
    if (const std::shared_ptr<AccountBoundRoomService> rooms = installedRoomService())
        rooms->resetForNewAccount();
    for (const platform::state::ProviderBase* provider : accountBoundProviders())
        providers.invalidate(*provider);
}

void SignInCompletion::clearShellSelection(platform::state::ProviderContainer& providers)
{
    // A copy: the reset may install another while it runs.
    if (const ShellReset reset = installedShellReset())
        reset(providers);
}

void SignInCompletion::leaveForMainShell(platform::state::ProviderContainer& providers,
                                         platform::router::Router* router)
{
    clearShellSelection(providers);
    if (router)
        router->go(u"/"_s);
}

} // namespace zv
