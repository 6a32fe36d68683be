#pragma once

#include "platform/prefs/preferences.h"

#include <functional>

namespace zv {

// Obtains the preferences store; throws when it cannot (no store registered). The theme state holders ask
// for it at each load and save, so a store that is missing at start-up is reported where it is needed.
using PreferencesOpener = std::function<platform::prefs::Preferences()>;

// The store registered with the platform services.
inline platform::prefs::Preferences registeredPreferences()
{
    return platform::prefs::Preferences();
}

} // namespace zv
