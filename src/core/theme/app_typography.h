#pragma once

#include "core/theme/text_style.h"

namespace zv {

struct AppThemeData;

// The twelve roles of the type scale.
struct TextTheme
{
    TextStyle headlineLarge{};
    TextStyle headlineMedium{};
    TextStyle headlineSmall{};
    TextStyle titleLarge{};
    TextStyle titleMedium{};
    TextStyle titleSmall{};
    TextStyle bodyLarge{};
    TextStyle bodyMedium{};
    TextStyle bodySmall{};
    TextStyle labelLarge{};
    TextStyle labelMedium{};
    TextStyle labelSmall{};

    bool operator==(const TextTheme&) const = default;

    // Every role passed through `change`.
    TextTheme map(const std::function<TextStyle(const TextStyle&)>& change) const;
};

// The client's type scale. Every getter builds a new style through the font builder in force, so styles
// follow the family of the theme built last.
class AppTypography
{
public:
    static TextStyle headlineLarge();
    static TextStyle headlineMedium();
    static TextStyle headlineSmall();
    static TextStyle titleLarge();
    static TextStyle titleMedium();
    static TextStyle titleSmall();
    static TextStyle bodyLarge();
    static TextStyle bodyMedium();
    static TextStyle bodySmall();
    static TextStyle labelLarge();
    static TextStyle labelMedium();
    static TextStyle labelSmall();

    // A plain style of the four values, passed through the font builder in force.
    static TextStyle style(int weight, double size, double height, double letterSpacing);

    // The font builder in force, process-wide. It starts as the system font's builder; the theme builder
    // replaces it with the chosen option's builder each time it builds a theme.
    static TextStyleBuilder currentFontBuilder();
    static void setCurrentFontBuilder(TextStyleBuilder builder);

    // A text theme whose twelve roles are the table's styles, each passed through `builder`.
    static TextTheme createTextTheme(const TextStyleBuilder& builder);

    // The theme's own labelSmall, which carries the theme's text colour.
    static TextStyle caption(const AppThemeData& theme);
};

} // namespace zv
