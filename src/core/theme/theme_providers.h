#pragma once

#include "core/theme/app_text_scaler.h"
#include "core/theme/app_theme.h"
#include "core/theme/appearance_settings_notifier.h"
#include "core/theme/theme_mode_notifier.h"
#include "core/theme/theme_preset_notifier.h"
#include "platform/state/notifier_provider.h"
#include "platform/state/provider.h"
#include "platform/state/state_holder.h"

namespace zv {

// The appearance and theme state, created on first read and kept for the life of the container. Each holder
// loads its stored values when it is created and writes every change back.
extern const platform::state::NotifierProvider<AppearanceSettingsNotifier> appearanceSettingsProvider;
extern const platform::state::NotifierProvider<ThemeModeNotifier> themeModeProvider;
extern const platform::state::NotifierProvider<ThemePresetNotifier> themePresetProvider;

// The brightness the desktop prefers, for the "follow the system" mode: taken from the application's palette
// when first read (before a theme replaced it).
using PlatformBrightnessHolder = platform::state::StateHolder<Brightness>;
extern const platform::state::NotifierProvider<PlatformBrightnessHolder> platformBrightnessProvider;

// The two themes of the application and the one in force. Theme A is built from the active preset, theme B
// from the last preset chosen for the other brightness or else the active preset's counterpart; the mode
// picks one (the desktop's brightness for "follow the system"). The text scaler applies the user's factor.
struct AppThemes
{
    AppThemeData light;
    AppThemeData dark;
    ThemeMode mode = ThemeMode::dark;
    Brightness platformBrightness = Brightness::light;
    AppTextScaler textScaler;

    Brightness activeBrightness() const;
    const AppThemeData& active() const;

    bool operator==(const AppThemes&) const = default;

    static AppThemes resolve(const VanuThemePreset& activePreset, const std::optional<VanuThemePreset>& partnerMemory,
                             const AppearanceSettings& settings, ThemeMode mode, Brightness platformBrightness);
};

extern const platform::state::Provider<AppThemes> appThemesProvider;

} // namespace zv
