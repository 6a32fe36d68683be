#include "features/sign_on/logic/sign_on_completion.h"

#include "core/matrix/providers/matrix_auth_notifier.h"
#include "core/matrix/providers/matrix_session_providers.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "shared/widgets/scaffold/web_nav_section.h"

using namespace Qt::StringLiterals;

namespace zv {

void completeSignOnNavigation(platform::state::ProviderContainer& providers, platform::router::Router* router)
{
    // The session's own sign-in has reset its per-account services; what the screens read of it is rebuilt
    // in the order the session's providers depend on each other.
    providers.invalidate(matrixServiceProvider);
    providers.invalidate(currentUserIdProvider);
    providers.invalidate(matrixAuthProvider);
    providers.read(webSelectedRoomProvider).set(std::nullopt);
    providers.read(webActiveSectionProvider).set(WebNavSection::allChats);
    if (router)
        router->go(u"/"_s);
}

} // namespace zv
