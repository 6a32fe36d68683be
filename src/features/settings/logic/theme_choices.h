#pragma once

#include "core/theme/theme_mode_notifier.h"
#include "core/theme/vanu_theme_preset.h"
#include "platform/state/provider_container.h"

namespace zv::settings {

// Applies a colour preset the way every appearance page does: the preset, the theme mode of its brightness
// and the accent closest to its primary, together.
void applyThemePreset(platform::state::ProviderContainer& container, const VanuThemePreset& preset);

// The light or dark mode row of the appearance page: sets the mode, then applies the preset last chosen for
// that brightness (with its accent), or else, when the active preset has the other brightness, the first
// preset of the table with this brightness. An active preset of this brightness with nothing remembered stays.
void applyBrightness(platform::state::ProviderContainer& container, ThemeMode mode, Brightness brightness);

} // namespace zv::settings
