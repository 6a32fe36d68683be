#include "core/theme/theme_providers.h"

#include "core/theme/preset_brightness_pairing.h"

#include <QGuiApplication>
#include <QPalette>

namespace zv {

using platform::state::NotifierProvider;
using platform::state::Provider;
using platform::state::Ref;

namespace {

Brightness brightnessOfApplicationPalette()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return Brightness::light;
    const QPalette palette = QGuiApplication::palette();
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness()
               ? Brightness::dark
               : Brightness::light;
}

} // namespace

const NotifierProvider<AppearanceSettingsNotifier> appearanceSettingsProvider(
    [](Ref&) { return std::make_unique<AppearanceSettingsNotifier>(); });

const NotifierProvider<ThemeModeNotifier> themeModeProvider([](Ref&) { return std::make_unique<ThemeModeNotifier>(); });

const NotifierProvider<ThemePresetNotifier> themePresetProvider(
    [](Ref&) { return std::make_unique<ThemePresetNotifier>(); });

const NotifierProvider<PlatformBrightnessHolder> platformBrightnessProvider(
    [](Ref&) { return std::make_unique<PlatformBrightnessHolder>(brightnessOfApplicationPalette()); });

Brightness AppThemes::activeBrightness() const
{
    switch (mode) {
    case ThemeMode::light:
        return Brightness::light;
    case ThemeMode::dark:
        return Brightness::dark;
    case ThemeMode::system:
        break;
    }
    return platformBrightness;
}

const AppThemeData& AppThemes::active() const
{
    return activeBrightness() == Brightness::dark ? dark : light;
}

AppThemes AppThemes::resolve(const VanuThemePreset& activePreset, const std::optional<VanuThemePreset>& partnerMemory,
                             const AppearanceSettings& settings, ThemeMode mode, Brightness platformBrightness)
{
    const VanuThemePreset partner = partnerMemory.value_or(PresetBrightnessPairing::counterpartOf(activePreset));
    // B first, so that A, the active preset's theme, is the one built last; both carry the same font.
    AppThemeData themeB = AppTheme::fromPreset(partner, settings);
    AppThemeData themeA = AppTheme::fromPreset(activePreset, settings);
    AppThemes themes;
    if (activePreset.isDark()) {
        themes.dark = std::move(themeA);
        themes.light = std::move(themeB);
    } else {
        themes.light = std::move(themeA);
        themes.dark = std::move(themeB);
    }
    themes.mode = mode;
    themes.platformBrightness = platformBrightness;
    themes.textScaler = AppTextScaler(TextScaler::noScaling(), settings.fontSizeScale);
    return themes;
}

const Provider<AppThemes> appThemesProvider([](Ref& ref) {
    const ThemePresetNotifier& presets = ref.watch(themePresetProvider);
    const VanuThemePreset& active = presets.value();
    return AppThemes::resolve(active, presets.lastPresetFor(opposite(active.brightness)),
                              ref.watch(appearanceSettingsProvider).value(), ref.watch(themeModeProvider).value(),
                              ref.watch(platformBrightnessProvider).value());
});

} // namespace zv
