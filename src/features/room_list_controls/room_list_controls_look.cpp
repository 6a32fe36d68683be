#include "features/room_list_controls/room_list_controls_look.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/theme/vanu_colors.h"

#include <QPalette>
#include <QWidget>

namespace zv::room_list_look {

QColor amberText(const AppThemeData& theme)
{
    return theme.isDark() ? QColor(0xFB, 0xBF, 0x24) : QColor(0xB4, 0x53, 0x09);
}

QColor amberFill(const AppThemeData& theme)
{
    return withAlpha(QColor(0xF5, 0x9E, 0x0B), theme.isDark() ? 0.18 : 0.12);
}

QColor amberBorder(const AppThemeData& theme)
{
    return withAlpha(QColor(0xF5, 0x9E, 0x0B), theme.isDark() ? 0.65 : 0.55);
}

QColor accentTint(const AppThemeData& theme, double lightOpacity, double darkOpacity)
{
    return withAlpha(AppColors::primaryOf(theme), theme.isDark() ? darkOpacity : lightOpacity);
}

QColor blend(const QColor& from, const QColor& to, double t)
{
    const auto mix = [t](double a, double b) { return a + (b - a) * t; };
    return QColor::fromRgbF(float(mix(from.redF(), to.redF())), float(mix(from.greenF(), to.greenF())),
        float(mix(from.blueF(), to.blueF())), float(mix(from.alphaF(), to.alphaF())));
}

QColor hintText(const AppThemeData& theme)
{
    return theme.vanuColors.textTertiary.isValid() ? theme.vanuColors.textTertiary : AppColors::textSecondary(theme);
}

void setTextColor(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::ButtonText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

} // namespace zv::room_list_look
