#pragma once

#include <QColor>

namespace zv {

struct AppThemeData;

// Colour lookups on a theme. The first three follow the theme's accent; the others depend on the theme's
// brightness alone (a dark theme gives the same surface under every dark preset). Screens that need the
// preset's own colours read AppThemeData::vanuColors.
class AppColors
{
public:
    static QColor primaryOf(const AppThemeData& theme);
    static QColor primaryLightOf(const AppThemeData& theme);
    static QColor primaryHoverOf(const AppThemeData& theme);
    static QColor textPrimary(const AppThemeData& theme);
    static QColor textSecondary(const AppThemeData& theme);
    static QColor surface(const AppThemeData& theme);
    static QColor background(const AppThemeData& theme);
    static QColor border(const AppThemeData& theme);
    static QColor appBar(const AppThemeData& theme);
};

} // namespace zv
