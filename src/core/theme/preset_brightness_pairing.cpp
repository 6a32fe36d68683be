#include "core/theme/preset_brightness_pairing.h"

#include "core/theme/accent_colors.h"

namespace zv {

VanuThemePreset PresetBrightnessPairing::counterpartOf(const VanuThemePreset& preset)
{
    const QList<VanuThemePreset> candidates = VanuThemePreset::presetsOf(opposite(preset.brightness));
    if (candidates.isEmpty())
        return preset;
    const int accent = AccentColorMatcher::closestIndex(preset.primary);
    for (const VanuThemePreset& candidate : candidates) {
        if (AccentColorMatcher::closestIndex(candidate.primary) == accent)
            return candidate;
    }
    return candidates.front();
}

} // namespace zv
