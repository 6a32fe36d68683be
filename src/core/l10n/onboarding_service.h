#pragma once

#include "core/theme/preferences_opener.h"

#include <optional>

namespace zv {

// Whether this installation has been past the onboarding screen. The answer is kept for the process once
// read, so the sign-in redirect can ask on every navigation without touching the store; the flag is set when
// the user leaves onboarding and never cleared.
class OnboardingService
{
public:
    static constexpr const char* kKey = "vanu_has_seen_onboarding";

    OnboardingService() = delete;

    // True without reading when the flag is already known to be set; otherwise reads the store and keeps the
    // answer. A store that cannot be read answers false and leaves the kept answer as it was.
    static bool hasSeenOnboarding(const PreferencesOpener& openStore = registeredPreferences);

    // Sets the kept answer first, so a redirect right after sees it, then stores the flag; a failed write is
    // only printed.
    static void setHasSeenOnboarding(const PreferencesOpener& openStore = registeredPreferences);

    // The kept answer: none until the store was read or the flag was set in this process.
    static std::optional<bool> cachedFlag();

    // Forgets the kept answer, as a new process would. Tests only: the application never clears it.
    static void resetCacheForTesting();
};

} // namespace zv
