#include "core/theme/vanu_colors.h"

#include <algorithm>
#include <cmath>

namespace zv {

namespace {

QColor c(QRgb argb)
{
    return QColor::fromRgba(argb);
}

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
        .primary = c(0xFF006AFD),
        .secondary = c(0xFF005AE0),
        .primaryLight = c(0xFFE5EFFF),
        .background = c(0xFF112117),
        .surface = c(0xFF1C2E24),
        .textPrimary = c(0xFFFFFFFF),
        .textSecondary = c(0xFF9DB8A8),
        .textTertiary = c(0xFF64748B),
        .border = c(0xFF3C5345),
        .success = c(0xFF22C55E),
        .warning = c(0xFFF59E0B),
        .error = c(0xFFEF4444),
        .info = c(0xFF3B82F6),
        .tint = c(0xFF272F3A),
        .positive = c(0xFF22C55E),
        .neutral = c(0xFF64748B),
        .negative = c(0xFFEF4444),
    };
}

VanuColors VanuColors::defaultLight()
{
    return {
        .primary = c(0xFF006AFD),
        .secondary = c(0xFF005AE0),
        .primaryLight = c(0xFFE5EFFF),
        .background = c(0xFFFFFFFF),
        .surface = c(0xFFFFFFFF),
        .textPrimary = c(0xFF1E293B),
        .textSecondary = c(0xFF64748B),
        .textTertiary = c(0xFF94A3B8),
        .border = c(0xFFE2E8F0),
        .success = c(0xFF22C55E),
        .warning = c(0xFFF59E0B),
        .error = c(0xFFEF4444),
        .info = c(0xFF3B82F6),
        .tint = c(0xFFE5EFFF),
        .positive = c(0xFF22C55E),
        .neutral = c(0xFF64748B),
        .negative = c(0xFFEF4444),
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
