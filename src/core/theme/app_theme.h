#pragma once

#include "core/theme/app_typography.h"
#include "core/theme/appearance_settings.h"
#include "core/theme/vanu_colors.h"
#include "core/theme/vanu_theme_preset.h"

#include <QColor>
#include <QPalette>
#include <QString>
#include <QStringList>

#include <optional>

namespace zv {

// The colour roles of a theme that widgets and the style sheet read.
struct ColorScheme
{
    Brightness brightness = Brightness::light;
    QColor primary{};
    QColor onPrimary{};
    QColor secondary{};
    QColor onSecondary{};
    QColor error{};
    QColor onError{};
    QColor surface{};
    QColor onSurface{};

    bool operator==(const ColorScheme&) const = default;
};

struct AppBarStyle
{
    QColor background{};
    QColor foreground{}; // text and icons
    TextStyle title{};
    double elevation = 0;

    bool operator==(const AppBarStyle&) const = default;
};

struct SnackBarStyle
{
    QColor background{};
    TextStyle content{};
    double elevation = 8;
    double radius = 12;
    bool floating = true;
    bool showCloseIcon = true;
    QColor closeIconColor{};
    std::optional<double> width; // set on wide windows (ResponsiveSnackBarTheme)

    bool operator==(const SnackBarStyle&) const = default;
};

// One built theme: everything the application's palette, font and style sheet are made from. A value,
// rebuilt on every change of the preset, the theme mode or the appearance settings.
struct AppThemeData
{
    Brightness brightness = Brightness::light;
    QColor accent{};
    QColor secondary{};
    QColor background{}; // the page background
    QColor surface{};
    QColor text{};
    QColor mutedText{};
    QColor border{};
    ColorScheme colorScheme{};
    TextTheme textTheme{};
    QString fontFamily{};
    QStringList fontFallback{};
    VanuColors vanuColors{};
    AppBarStyle appBar{};
    SnackBarStyle snackBar{};

    bool isDark() const { return brightness == Brightness::dark; }

    bool operator==(const AppThemeData&) const = default;

    // The application palette of this theme.
    QPalette palette() const;
    // The application font: bodyMedium of the theme's family, scaled.
    QFont font(const AppTextScaler& scaler) const;
};

// Turns a colour preset and the appearance settings into a theme.
class AppTheme
{
public:
    // The theme of the preset's own brightness. Building a theme makes its font option the one every later
    // AppTypography style follows.
    static AppThemeData fromPreset(const VanuThemePreset& preset, const AppearanceSettings& settings);
    // Themes without a preset and settings: accent 0xFF006AFD and the default colours of the brightness.
    static AppThemeData dark();
    static AppThemeData light();

private:
    static AppThemeData buildTheme(Brightness brightness, const VanuThemePreset* preset,
                                   const AppearanceSettings* settings);
};

// Snack bars float 480 px wide on windows at least 900 px wide, and keep their default width otherwise.
class ResponsiveSnackBarTheme
{
public:
    static std::optional<double> widthFor(double windowWidth);
    static AppThemeData apply(AppThemeData theme, double windowWidth);
};

} // namespace zv
