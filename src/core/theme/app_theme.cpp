#include "core/theme/app_theme.h"

#include "core/theme/app_font_option.h"
#include "core/theme/app_fonts.h"
#include "core/theme/argb.h"

#include <QGuiApplication>

namespace zv {

namespace {

const QColor kWhite = QColor::fromRgba(0xFFFFFFFF);

struct Fallbacks
{
    QColor secondary, background, surface, text, mutedText, border;
};

Fallbacks fallbacksFor(Brightness brightness)
{
    if (brightness == Brightness::dark)
        return {argb(0xFF005AE0), argb(0xFF112117), argb(0xFF1C2E24), argb(0xFFFFFFFF), argb(0xFF9DB8A8), argb(0xFF3C5345)};
    return {argb(0xFF005AE0), argb(0xFFFFFFFF), argb(0xFFFFFFFF), argb(0xFF1E293B), argb(0xFF64748B), argb(0xFFE2E8F0)};
}

} // namespace

QPalette AppThemeData::palette() const
{
    QPalette p;
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        const QColor textColor = disabled ? mutedText : text;
        p.setColor(group, QPalette::Window, background);
        p.setColor(group, QPalette::WindowText, textColor);
        p.setColor(group, QPalette::Base, surface);
        p.setColor(group, QPalette::AlternateBase, vanuColors.tint);
        p.setColor(group, QPalette::Text, textColor);
        p.setColor(group, QPalette::PlaceholderText, mutedText);
        p.setColor(group, QPalette::Button, surface);
        p.setColor(group, QPalette::ButtonText, textColor);
        p.setColor(group, QPalette::BrightText, kWhite);
        p.setColor(group, QPalette::Highlight, disabled ? border : accent);
        p.setColor(group, QPalette::HighlightedText, colorScheme.onPrimary);
        p.setColor(group, QPalette::Link, accent);
        p.setColor(group, QPalette::LinkVisited, secondary);
        p.setColor(group, QPalette::ToolTipBase, surface);
        p.setColor(group, QPalette::ToolTipText, text);
        p.setColor(group, QPalette::Light, surface.lighter(115));
        p.setColor(group, QPalette::Midlight, border.lighter(110));
        p.setColor(group, QPalette::Mid, border);
        p.setColor(group, QPalette::Dark, border.darker(130));
        p.setColor(group, QPalette::Shadow, QColor(0, 0, 0, isDark() ? 160 : 60));
    }
    return p;
}

QFont AppThemeData::font(const AppTextScaler& scaler) const
{
    return textTheme.bodyMedium.toFont(scaler);
}

AppThemeData AppTheme::fromPreset(const VanuThemePreset& preset, const AppearanceSettings& settings)
{
    return buildTheme(preset.brightness, &preset, &settings);
}

AppThemeData AppTheme::dark()
{
    return buildTheme(Brightness::dark, nullptr, nullptr);
}

AppThemeData AppTheme::light()
{
    return buildTheme(Brightness::light, nullptr, nullptr);
}

AppThemeData AppTheme::buildTheme(Brightness brightness, const VanuThemePreset* preset,
                                  const AppearanceSettings* settings)
{
    const bool isDark = brightness == Brightness::dark;

    // Font: every theme built redirects AppTypography to its font option.
    const AppFontOption& fontOption = settings ? settings->currentFontOption() : availableFontOptions().front();
    // A shipped family the user chose is installed before anything is drawn in it.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        AppFonts::loadBundledFamily(fontOption.family);
    AppTypography::setCurrentFontBuilder(fontOption.styleBuilder);

    const QColor accent = (settings && preset) ? settings->accentColorFor(*preset) : argb(0xFF006AFD);

    const Fallbacks fallback = fallbacksFor(brightness);
    const QColor secondary = preset ? preset->secondary : fallback.secondary;
    const QColor background = preset ? preset->background : fallback.background;
    const QColor surface = preset ? preset->surface : fallback.surface;
    const QColor text = preset ? preset->textPrimary : fallback.text;
    const QColor mutedText = preset ? preset->textSecondary : fallback.mutedText;
    const QColor border = preset ? preset->border : fallback.border;

    AppThemeData theme;
    theme.brightness = brightness;
    theme.accent = accent;
    theme.secondary = secondary;
    theme.background = background;
    theme.surface = surface;
    theme.text = text;
    theme.mutedText = mutedText;
    theme.border = border;

    theme.textTheme = AppTypography::createTextTheme(fontOption.styleBuilder).map([&](const TextStyle& style) {
        return style.withColor(text);
    });
    const TextStyle familyStyle = fontOption.styleBuilder(std::nullopt);
    theme.fontFamily = familyStyle.family.value_or(QString());
    theme.fontFallback = fontFallbackFamilies();

    theme.vanuColors = preset ? VanuColors::fromPreset(preset->tint, background, border, isDark, accent, secondary,
                                                       surface, text, mutedText)
                              : VanuColors::defaultsFor(brightness);

    theme.colorScheme = {
        .brightness = brightness,
        .primary = accent,
        .onPrimary = kWhite,
        .secondary = secondary,
        .onSecondary = kWhite,
        .error = argb(0xFFEF4444),
        .onError = kWhite,
        .surface = surface,
        .onSurface = text,
    };

    const QColor appBarForeground = isDark ? text : kWhite;
    theme.appBar = {
        .background = isDark ? background : accent,
        .foreground = appBarForeground,
        .title = theme.textTheme.titleLarge.withColor(appBarForeground).withWeight(700),
        .elevation = 0,
    };

    TextStyle snackText = fontOption.styleBuilder(TextStyle{.weight = 500, .size = 13});
    snackText.color = kWhite;
    theme.snackBar = {
        .background = isDark ? argb(0xFF1E293B) : argb(0xFF0F172A),
        .content = snackText,
        .elevation = 8,
        .radius = 12,
        .floating = true,
        .showCloseIcon = true,
        .closeIconColor = kWhite,
        .width = std::nullopt,
    };
    return theme;
}

std::optional<double> ResponsiveSnackBarTheme::widthFor(double windowWidth)
{
    if (windowWidth < 900.0)
        return std::nullopt;
    return 480.0;
}

AppThemeData ResponsiveSnackBarTheme::apply(AppThemeData theme, double windowWidth)
{
    if (const std::optional<double> width = widthFor(windowWidth))
        theme.snackBar.width = width;
    return theme;
}

} // namespace zv
