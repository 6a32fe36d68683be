#pragma once

#include "core/theme/preferences_opener.h"
#include "core/theme/vanu_theme_preset.h"
#include "platform/state/state_holder.h"

#include <optional>

namespace zv {

// The last preset chosen for each brightness.
struct BrightnessPresetMemory
{
    std::optional<VanuThemePreset> dark;
    std::optional<VanuThemePreset> light;

    bool operator==(const BrightnessPresetMemory&) const = default;

    // Puts the preset into the slot of its own brightness.
    void remember(const VanuThemePreset& preset);
    std::optional<VanuThemePreset> presetFor(Brightness brightness) const;

    // A memory from the two stored ids, dark key first. Missing, empty or unknown ids are skipped; a preset
    // lands in the slot of its own brightness whichever key it came from, and the later id wins a slot.
    static BrightnessPresetMemory fromStoredIds(const std::optional<QString>& darkId,
                                                const std::optional<QString>& lightId);
};

// The active colour preset ("quenta" until the stored one is loaded, which happens when it is created) and
// the memory of the last preset of each brightness. Failures of the preferences store are printed to the
// debug console; the state keeps what was set.
class ThemePresetNotifier : public platform::state::StateHolder<VanuThemePreset>
{
public:
    explicit ThemePresetNotifier(PreferencesOpener openStore = registeredPreferences);

    // Sets the state and remembers the preset for its brightness, then stores its id under "theme_preset_id"
    // and the last-preset key of its brightness. Returns whether the writes succeeded.
    bool setPreset(const VanuThemePreset& preset);

    std::optional<VanuThemePreset> lastPresetFor(Brightness brightness) const;
    const BrightnessPresetMemory& memory() const { return memory_; }

private:
    void loadPreset();

    PreferencesOpener openStore_;
    BrightnessPresetMemory memory_;
};

} // namespace zv
