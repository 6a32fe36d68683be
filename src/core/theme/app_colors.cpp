#include "core/theme/app_colors.h"

#include "core/theme/app_theme.h"
#include "core/theme/vanu_colors.h"

namespace zv {

namespace {

QColor byBrightness(const AppThemeData& theme, QRgb dark, QRgb light)
{
    return QColor::fromRgba(theme.colorScheme.brightness == Brightness::dark ? dark : light);
}

} // namespace

QColor AppColors::primaryOf(const AppThemeData& theme)
{
    return theme.colorScheme.primary;
}

QColor AppColors::primaryLightOf(const AppThemeData& theme)
{
    return withAlpha(primaryOf(theme), theme.colorScheme.brightness == Brightness::dark ? 0.24 : 0.12);
}

QColor AppColors::primaryHoverOf(const AppThemeData& theme)
{
    return theme.colorScheme.secondary;
}

QColor AppColors::textPrimary(const AppThemeData& theme)
{
    return byBrightness(theme, 0xFFFFFFFF, 0xFF1E293B);
}

QColor AppColors::textSecondary(const AppThemeData& theme)
{
    return byBrightness(theme, 0xFF9DB8A8, 0xFF64748B);
}

QColor AppColors::surface(const AppThemeData& theme)
{
    return byBrightness(theme, 0xFF1C2E24, 0xFFFFFFFF);
}

QColor AppColors::background(const AppThemeData& theme)
{
    return byBrightness(theme, 0xFF112117, 0xFFFFFFFF);
}

QColor AppColors::border(const AppThemeData& theme)
{
    return byBrightness(theme, 0xFF3C5345, 0xFFE2E8F0);
}

QColor AppColors::appBar(const AppThemeData& theme)
{
    return byBrightness(theme, 0xFF112117, 0xFF006AFD);
}

} // namespace zv
