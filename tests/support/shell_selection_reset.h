#pragma once

#include "core/sign_in/sign_in_completion.h"
#include "platform/state/provider_container.h"
#include "shared/widgets/scaffold/web_nav_section.h"

namespace zv::test {

// Installs the wide-window shell's reset after a sign-in, as the application does when it registers its screens,
// for tests that show a sign-in screen without the application.
inline void installShellSelectionReset()
{
    SignInCompletion::setShellReset([](platform::state::ProviderContainer& providers) {
        providers.read(webSelectedRoomProvider).set(std::nullopt);
        providers.read(webActiveSectionProvider).set(WebNavSection::allChats);
    });
}

} // namespace zv::test
