#pragma once

#include "core/theme/vanu_theme_preset.h"

namespace zv {

// Pairs a preset with one of the other brightness, for the second theme of a user who never picked a preset
// of that brightness.
class PresetBrightnessPairing
{
public:
    // The first preset of the other brightness (table order) whose primary maps to the same accent as this
    // preset's primary; else the first preset of the other brightness; else the preset itself.
    static VanuThemePreset counterpartOf(const VanuThemePreset& preset);
};

} // namespace zv
