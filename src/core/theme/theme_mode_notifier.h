#pragma once

#include "core/theme/preferences_opener.h"
#include "platform/state/state_holder.h"

#include <optional>

namespace zv {

// Follow the system, light or dark; stored as 0, 1 or 2 under "theme_mode".
enum class ThemeMode { system = 0, light = 1, dark = 2 };

std::optional<ThemeMode> themeModeFromIndex(qint64 index);

// The theme mode state: dark until the stored mode is loaded, which happens when it is created. Failures of
// the preferences store are printed to the debug console and leave the state as it was.
class ThemeModeNotifier : public platform::state::StateHolder<ThemeMode>
{
public:
    explicit ThemeModeNotifier(PreferencesOpener openStore = registeredPreferences);

    // Sets the state, then stores the mode; returns whether the write succeeded.
    bool setThemeMode(ThemeMode mode);

private:
    void loadTheme();
    bool saveTheme(ThemeMode mode);

    PreferencesOpener openStore_;
};

} // namespace zv
