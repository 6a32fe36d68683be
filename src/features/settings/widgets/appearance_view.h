#pragma once

#include "core/theme/app_theme.h"
#include "core/theme/appearance_settings.h"
#include "core/theme/theme_mode_notifier.h"
#include "core/theme/theme_providers.h"
#include "features/settings/widgets/settings_style.h"

namespace zv::settings {

// What the sections of the appearance pages draw from: the state of the theme and appearance holders and
// the theme in force. Rebuilt from the state container on every change; sections never keep state of their own.
struct AppearanceView
{
    AppearanceSettings settings;
    ThemeMode mode = ThemeMode::dark;
    VanuThemePreset preset;
    AppThemeData theme;   // the theme in force (the mode and the preset resolved)
    AppTextScaler scaler;
    bool dark = true;     // the theme in force is dark
    PagePalette page;
    QColor primary;       // AppColors::primaryOf(theme)
};

} // namespace zv::settings
