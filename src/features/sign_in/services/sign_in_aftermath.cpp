#include "features/sign_in/services/sign_in_aftermath.h"

#include "core/matrix/providers/matrix_auth_notifier.h"
#include "core/matrix/providers/matrix_session_providers.h"
#include "platform/state/provider_container.h"
#include "shared/widgets/scaffold/web_nav_section.h"

namespace zv::sign_in {

namespace {

std::shared_ptr<AccountBoundRoomService>& installedRoomService()
{
    static std::shared_ptr<AccountBoundRoomService> service;
    return service;
}

} // namespace

void SignInAftermath::setRoomService(std::shared_ptr<AccountBoundRoomService> service)
{
    installedRoomService() = std::move(service);
}

AccountBoundRoomService* SignInAftermath::roomService()
{
    return installedRoomService().get();
}

QList<const platform::state::ProviderBase*> SignInAftermath::accountBoundProviders()
{
    QList<const platform::state::ProviderBase*> providers{&matrixServiceProvider};
    if (const auto& rooms = installedRoomService())
        providers += rooms->accountBoundProviders();
    providers += {&currentUserIdProvider, &matrixAuthProvider};
    return providers;
}

void SignInAftermath::resetAccountState(platform::state::ProviderContainer& providers)
{
    // Held for the call: the room subsystem may replace its service while it resets.
    if (const std::shared_ptr<AccountBoundRoomService> rooms = installedRoomService())
        rooms->resetForNewAccount();
    for (const platform::state::ProviderBase* provider : accountBoundProviders())
        providers.invalidate(*provider);
}

void SignInAftermath::clearShellSelection(platform::state::ProviderContainer& providers)
{
    providers.read(webSelectedRoomProvider).set(std::nullopt);
    providers.read(webActiveSectionProvider).set(WebNavSection::allChats);
}

} // namespace zv::sign_in
