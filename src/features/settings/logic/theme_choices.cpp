#include "features/settings/logic/theme_choices.h"

#include "core/theme/accent_colors.h"
#include "core/theme/theme_providers.h"

namespace zv::settings {

void applyThemePreset(platform::state::ProviderContainer& container, const VanuThemePreset& preset)
{
    container.read(themePresetProvider).setPreset(preset);
    container.read(themeModeProvider).setThemeMode(preset.isDark() ? ThemeMode::dark : ThemeMode::light);
    container.read(appearanceSettingsProvider).setAccentColor(AccentColorMatcher::closestIndex(preset.primary));
}

void applyBrightness(platform::state::ProviderContainer& container, ThemeMode mode, Brightness brightness)
{
    container.read(themeModeProvider).setThemeMode(mode);
    ThemePresetNotifier& presets = container.read(themePresetProvider);
    std::optional<VanuThemePreset> target = presets.lastPresetFor(brightness);
    if (!target) {
        if (presets.value().brightness == brightness)
            return;
        target = VanuThemePreset::presetsOf(brightness).front();
    }
    presets.setPreset(*target);
    container.read(appearanceSettingsProvider).setAccentColor(AccentColorMatcher::closestIndex(target->primary));
}

} // namespace zv::settings
