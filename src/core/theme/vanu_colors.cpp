#include "core/theme/vanu_colors.h"

#include "core/theme/argb.h"

#include <algorithm>
#include <cmath>

namespace zv {

namespace {

int lerpChannel(int a, int b, double t)
{
    return std::clamp(static_cast<int>(std::lround(a + (b - a) * t)), 0, 255);
}

} // namespace

QColor lerpColor(const QColor& a, const QColor& b, double t)
{
    return QColor(lerpChannel(a.red(), b.red(), t), lerpChannel(a.green(), b.green(), t),
                  lerpChannel(a.blue(), b.blue(), t), lerpChannel(a.alpha(), b.alpha(), t));
}

QColor withAlpha(const QColor& color, double opacity)
{
    QColor result = color;
    // Alpha as an 8-bit value: 0.24 gives 0x3D, 0.12 gives 0x1F.
    result.setAlpha(std::clamp(static_cast<int>(std::lround(opacity * 255.0)), 0, 255));
    return result;
}

VanuColors VanuColors::defaultDark()
{
    return {
        .primary = argb(0xFF006AFD),
        .secondary = argb(0xFF005AE0),
        .primaryLight = argb(0xFFE5EFFF),
        .background = argb(0xFF112117),
        .surface = argb(0xFF1C2E24),
        .textPrimary = argb(0xFFFFFFFF),
        .textSecondary = argb(0xFF9DB8A8),
        .textTertiary = argb(0xFF64748B),
        .border = argb(0xFF3C5345),
        .success = argb(0xFF22C55E),
        .warning = argb(0xFFF59E0B),
        .error = argb(0xFFEF4444),
        .info = argb(0xFF3B82F6),
        .tint = argb(0xFF272F3A),
        .positive = argb(0xFF22C55E),
        .neutral = argb(0xFF64748B),
        .negative = argb(0xFFEF4444),
    };
}

VanuColors VanuColors::defaultLight()
{
    return {
        .primary = argb(0xFF006AFD),
        .secondary = argb(0xFF005AE0),
        .primaryLight = argb(0xFFE5EFFF),
        .background = argb(0xFFFFFFFF),
        .surface = argb(0xFFFFFFFF),
        .textPrimary = argb(0xFF1E293B),
        .textSecondary = argb(0xFF64748B),
        .textTertiary = argb(0xFF94A3B8),
        .border = argb(0xFFE2E8F0),
        .success = argb(0xFF22C55E),
        .warning = argb(0xFFF59E0B),
        .error = argb(0xFFEF4444),
        .info = argb(0xFF3B82F6),
        .tint = argb(0xFFE5EFFF),
        .positive = argb(0xFF22C55E),
        .neutral = argb(0xFF64748B),
        .negative = argb(0xFFEF4444),
    };
}

VanuColors VanuColors::defaultsFor(Brightness brightness)
{
    return brightness == Brightness::dark ? defaultDark() : defaultLight();
}

VanuColors VanuColors::fromPreset(const QColor& tint, const QColor& background, const QColor& border, bool isDark,
                                  const QColor& primary, const QColor& secondary, const QColor& surface,
                                  const QColor& textPrimary, const QColor& textSecondary)
{
    const VanuColors defaults = isDark ? defaultDark() : defaultLight();
    VanuColors colors = defaults;
    colors.primary = primary;
    colors.secondary = secondary;
    colors.primaryLight = withAlpha(primary, isDark ? 0.24 : 0.12);
    colors.background = background;
    colors.surface = surface;
    colors.textPrimary = textPrimary;
    colors.textSecondary = textSecondary;
    colors.textTertiary = lerpColor(textSecondary, background, 0.35);
    colors.border = border;
    colors.tint = tint;
    return colors;
}

VanuColors VanuColors::lerp(const VanuColors& other, double t) const
{
    return {
        .primary = lerpColor(primary, other.primary, t),
        .secondary = lerpColor(secondary, other.secondary, t),
        .primaryLight = lerpColor(primaryLight, other.primaryLight, t),
        .background = lerpColor(background, other.background, t),
        .surface = lerpColor(surface, other.surface, t),
        .textPrimary = lerpColor(textPrimary, other.textPrimary, t),
        .textSecondary = lerpColor(textSecondary, other.textSecondary, t),
        .textTertiary = lerpColor(textTertiary, other.textTertiary, t),
        .border = lerpColor(border, other.border, t),
        .success = lerpColor(success, other.success, t),
        .warning = lerpColor(warning, other.warning, t),
        .error = lerpColor(error, other.error, t),
        .info = lerpColor(info, other.info, t),
        .tint = lerpColor(tint, other.tint, t),
        .positive = lerpColor(positive, other.positive, t),
        .neutral = lerpColor(neutral, other.neutral, t),
        .negative = lerpColor(negative, other.negative, t),
    };
}

} // namespace zv
