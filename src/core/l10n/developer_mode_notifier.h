#pragma once

#include "core/theme/preferences_opener.h"
#include "platform/state/state_holder.h"

namespace zv {

// Whether developer mode is on: off until the stored flag is read (which happens when the holder is created).
class DeveloperModeNotifier : public platform::state::StateHolder<bool>
{
public:
    static constexpr const char* kKey = "developer_mode_enabled";

    explicit DeveloperModeNotifier(PreferencesOpener openStore = registeredPreferences);

    // Switches the flag at once, then stores it. Returns whether it was stored; the flag stays switched
    // either way.
    bool setEnabled(bool enabled);

private:
    void loadState();

    PreferencesOpener openStore_;
};

} // namespace zv
