#include "core/theme/app_typography.h"

#include "core/theme/app_font_option.h"
#include "core/theme/app_theme.h"

namespace zv {

namespace {

struct Role
{
    int weight;
    double size;
    double height;
    double letterSpacing;

    TextStyle plain() const { return {.weight = weight, .size = size, .height = height, .letterSpacing = letterSpacing}; }
};

constexpr Role kHeadlineLarge{700, 28, 1.25, -0.1};
constexpr Role kHeadlineMedium{700, 24, 1.3, -0.05};
constexpr Role kHeadlineSmall{600, 20, 1.35, 0};
constexpr Role kTitleLarge{600, 18, 1.4, 0.05};
constexpr Role kTitleMedium{600, 16, 1.4, 0.05};
constexpr Role kTitleSmall{600, 14, 1.4, 0.05};
constexpr Role kBodyLarge{400, 15, 1.5, 0.05};
constexpr Role kBodyMedium{400, 14, 1.5, 0.05};
constexpr Role kBodySmall{400, 12, 1.45, 0.05};
constexpr Role kLabelLarge{500, 14, 1.4, 0.05};
constexpr Role kLabelMedium{500, 12, 1.4, 0.05};
constexpr Role kLabelSmall{500, 10, 1.4, 0.05};

TextStyleBuilder& fontBuilderInForce()
{
    // The default appearance settings select the system font, which is the first option.
    static TextStyleBuilder builder = availableFontOptions().front().styleBuilder;
    return builder;
}

TextStyle viaCurrent(const Role& role)
{
    return fontBuilderInForce()(role.plain());
}

} // namespace

TextTheme TextTheme::map(const std::function<TextStyle(const TextStyle&)>& change) const
{
    return {change(headlineLarge), change(headlineMedium), change(headlineSmall), change(titleLarge),
            change(titleMedium),   change(titleSmall),     change(bodyLarge),     change(bodyMedium),
            change(bodySmall),     change(labelLarge),     change(labelMedium),   change(labelSmall)};
}

TextStyle AppTypography::headlineLarge() { return viaCurrent(kHeadlineLarge); }
TextStyle AppTypography::headlineMedium() { return viaCurrent(kHeadlineMedium); }
TextStyle AppTypography::headlineSmall() { return viaCurrent(kHeadlineSmall); }
TextStyle AppTypography::titleLarge() { return viaCurrent(kTitleLarge); }
TextStyle AppTypography::titleMedium() { return viaCurrent(kTitleMedium); }
TextStyle AppTypography::titleSmall() { return viaCurrent(kTitleSmall); }
TextStyle AppTypography::bodyLarge() { return viaCurrent(kBodyLarge); }
TextStyle AppTypography::bodyMedium() { return viaCurrent(kBodyMedium); }
TextStyle AppTypography::bodySmall() { return viaCurrent(kBodySmall); }
TextStyle AppTypography::labelLarge() { return viaCurrent(kLabelLarge); }
TextStyle AppTypography::labelMedium() { return viaCurrent(kLabelMedium); }
TextStyle AppTypography::labelSmall() { return viaCurrent(kLabelSmall); }

TextStyle AppTypography::style(int weight, double size, double height, double letterSpacing)
{
    return fontBuilderInForce()(Role{weight, size, height, letterSpacing}.plain());
}

TextStyleBuilder AppTypography::currentFontBuilder()
{
    return fontBuilderInForce();
}

void AppTypography::setCurrentFontBuilder(TextStyleBuilder builder)
{
    fontBuilderInForce() = std::move(builder);
}

TextTheme AppTypography::createTextTheme(const TextStyleBuilder& builder)
{
    return {builder(kHeadlineLarge.plain()), builder(kHeadlineMedium.plain()), builder(kHeadlineSmall.plain()),
            builder(kTitleLarge.plain()),    builder(kTitleMedium.plain()),    builder(kTitleSmall.plain()),
            builder(kBodyLarge.plain()),     builder(kBodyMedium.plain()),     builder(kBodySmall.plain()),
            builder(kLabelLarge.plain()),    builder(kLabelMedium.plain()),    builder(kLabelSmall.plain())};
}

TextStyle AppTypography::caption(const AppThemeData& theme)
{
    return theme.textTheme.labelSmall;
}

} // namespace zv
