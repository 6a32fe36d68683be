#include "core/theme/app_colors.h"
#include "core/theme/app_style_sheet.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "core/theme/theme_controller.h"
#include "core/theme/theme_providers.h"
#include "host/services/registrations.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"
#include "platform/state/provider_container.h"

#include <QGuiApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

VanuThemePreset preset(const QString& id)
{
    return *VanuThemePreset::getById(id);
}

AppearanceSettings withAccent(int index)
{
    AppearanceSettings settings;
    settings.accentColorIndex = index;
    return settings;
}

TEST(AppTheme, PlainDarkThemeUsesTheDefaults)
{
    const AppThemeData dark = AppTheme::dark();
    EXPECT_TRUE(dark.isDark());
    EXPECT_EQ(dark.accent.rgba(), 0xFF006AFDu);
    EXPECT_EQ(dark.appBar.background.rgba(), 0xFF112117u);
    EXPECT_EQ(dark.appBar.foreground.rgba(), 0xFFFFFFFFu);
    EXPECT_EQ(dark.vanuColors, VanuColors::defaultDark());
    EXPECT_EQ(dark.snackBar.background.rgba(), 0xFF1E293Bu);
    EXPECT_EQ(dark.colorScheme.error.rgba(), 0xFFEF4444u);
}

TEST(AppTheme, PlainLightThemeHasAccentAppBarWithWhiteTitle)
{
    const AppThemeData light = AppTheme::light();
    EXPECT_FALSE(light.isDark());
    EXPECT_EQ(light.appBar.background.rgba(), 0xFF006AFDu);
    EXPECT_EQ(light.appBar.foreground.rgba(), 0xFFFFFFFFu);
    EXPECT_EQ(light.appBar.title.color->rgba(), 0xFFFFFFFFu);
    EXPECT_EQ(light.appBar.title.weight, 700);
    EXPECT_EQ(light.appBar.title.size, 18.0);
    EXPECT_EQ(light.vanuColors, VanuColors::defaultLight());
    EXPECT_EQ(light.snackBar.background.rgba(), 0xFF0F172Au);
    EXPECT_EQ(light.text.rgba(), 0xFF1E293Bu);
}

struct ThemeAccentCase
{
    const char* preset;
    int accentIndex;
    QRgb accent;
};

class ThemeAccent : public ::testing::TestWithParam<ThemeAccentCase> {};

TEST_P(ThemeAccent, FollowsManualAccentOnlyUnderVanuBlue)
{
    const AppThemeData theme = AppTheme::fromPreset(preset(QString::fromUtf8(GetParam().preset)), withAccent(GetParam().accentIndex));
    EXPECT_EQ(theme.accent.rgba(), GetParam().accent);
    EXPECT_EQ(theme.colorScheme.primary, theme.accent);
    EXPECT_EQ(theme.vanuColors.primary, theme.accent);
    EXPECT_EQ(AppColors::primaryOf(theme), theme.accent);
}

INSTANTIATE_TEST_SUITE_P(Table, ThemeAccent,
                         ::testing::Values(ThemeAccentCase{"ocean", 3, 0xFF0EA5E9}, ThemeAccentCase{"vanu_blue", 3, 0xFFF97316},
                                           ThemeAccentCase{"vanu_blue", 0, 0xFF0068FF}, ThemeAccentCase{"quenta", 4, 0xFF0068FF},
                                           ThemeAccentCase{"pure_white", 2, 0xFF006AFD}));

TEST(AppTheme, PresetColoursFillSchemeExtensionAndAppBar)
{
    const AppThemeData theme = AppTheme::fromPreset(preset(u"sunset"_s), AppearanceSettings{});
    EXPECT_EQ(theme.background.rgba(), 0xFF1A0A0Du);
    EXPECT_EQ(theme.colorScheme.surface.rgba(), 0xFF321419u);
    EXPECT_EQ(theme.colorScheme.onSurface.rgba(), 0xFFFFFFFFu);
    EXPECT_EQ(theme.colorScheme.secondary.rgba(), 0xFFF9D423u);
    EXPECT_EQ(theme.appBar.background.rgba(), 0xFF1A0A0Du); // dark: the background colour
    EXPECT_EQ(theme.vanuColors.tint.rgba(), 0xFF3D1F1Fu);
    EXPECT_EQ(theme.vanuColors.primaryLight.alpha(), 0x3D);
    EXPECT_EQ(theme.textTheme.bodyMedium.color->rgba(), 0xFFFFFFFFu);
    const QPalette palette = theme.palette();
    EXPECT_EQ(palette.color(QPalette::Window).rgba(), 0xFF1A0A0Du);
    EXPECT_EQ(palette.color(QPalette::Base).rgba(), 0xFF321419u);
    EXPECT_EQ(palette.color(QPalette::Highlight).rgba(), 0xFFFF4E50u);
    EXPECT_EQ(palette.color(QPalette::PlaceholderText).rgba(), 0xFFFFB4ABu);
}

TEST(AppColors, BrightnessLookupsIgnoreThePreset)
{
    for (const VanuThemePreset& p : VanuThemePreset::allPresets()) {
        const AppThemeData theme = AppTheme::fromPreset(p, withAccent(2));
        if (p.isDark()) {
            EXPECT_EQ(AppColors::surface(theme).rgba(), 0xFF1C2E24u);
            EXPECT_EQ(AppColors::appBar(theme).rgba(), 0xFF112117u);
            EXPECT_EQ(AppColors::primaryLightOf(theme).alpha(), 0x3D);
        } else {
            EXPECT_EQ(AppColors::appBar(theme).rgba(), 0xFF006AFDu) << p.id.toStdString();
            EXPECT_EQ(AppColors::textPrimary(theme).rgba(), 0xFF1E293Bu);
            EXPECT_EQ(AppColors::primaryLightOf(theme).alpha(), 0x1F);
        }
        EXPECT_EQ(AppColors::primaryHoverOf(theme), p.secondary);
    }
}

TEST(AppTheme, BuildingAThemeRedirectsTypographyToItsFont)
{
    AppearanceSettings nunito;
    nunito.fontFamily = u"Nunito"_s;
    const AppThemeData theme = AppTheme::fromPreset(preset(u"mint"_s), nunito);
    EXPECT_EQ(AppTypography::titleMedium().family, u"Nunito"_s);
    EXPECT_EQ(theme.fontFamily, u"Nunito"_s);
    EXPECT_EQ(theme.font(AppTextScaler(TextScaler::noScaling(), 1.2)).pixelSize(), 17);
    EXPECT_EQ(AppTypography::caption(theme), theme.textTheme.labelSmall);
    AppTheme::light(); // a plain theme brings back the system font
    EXPECT_EQ(AppTypography::titleMedium().family, availableFontOptions().front().styleBuilder(std::nullopt).family);
}

struct SnackCase
{
    double width;
    std::optional<double> snackWidth;
};

class ResponsiveSnackBar : public ::testing::TestWithParam<SnackCase> {};

TEST_P(ResponsiveSnackBar, WidensSnackBarsOnWideWindows)
{
    EXPECT_EQ(ResponsiveSnackBarTheme::widthFor(GetParam().width), GetParam().snackWidth);
    const AppThemeData applied = ResponsiveSnackBarTheme::apply(AppTheme::dark(), GetParam().width);
    EXPECT_EQ(applied.snackBar.width, GetParam().snackWidth);
    EXPECT_EQ(applied.snackBar.radius, 12.0); // the rest of the style stays
}

INSTANTIATE_TEST_SUITE_P(Table, ResponsiveSnackBar,
                         ::testing::Values(SnackCase{900.0, 480.0}, SnackCase{899.5, std::nullopt},
                                           SnackCase{1440.0, 480.0}, SnackCase{390.0, std::nullopt}));

TEST(AppThemes, PartnerIsRememberedPresetElseCounterpart)
{
    const AppearanceSettings settings;
    const VanuThemePreset midnight = preset(u"midnight"_s);
    AppThemes themes = AppThemes::resolve(midnight, std::nullopt, settings, ThemeMode::light, Brightness::light);
    EXPECT_EQ(themes.dark.background, midnight.background);
    EXPECT_EQ(themes.light.background, preset(u"cream"_s).background);
    EXPECT_EQ(themes.light.surface, preset(u"cream"_s).surface);
    EXPECT_EQ(&themes.active(), &themes.light);

    themes = AppThemes::resolve(midnight, preset(u"sky"_s), settings, ThemeMode::dark, Brightness::light);
    EXPECT_EQ(themes.light.background, preset(u"sky"_s).background);
    EXPECT_EQ(&themes.active(), &themes.dark);

    themes = AppThemes::resolve(midnight, std::nullopt, settings, ThemeMode::system, Brightness::dark);
    EXPECT_EQ(themes.activeBrightness(), Brightness::dark);
    themes = AppThemes::resolve(midnight, std::nullopt, settings, ThemeMode::system, Brightness::light);
    EXPECT_EQ(themes.activeBrightness(), Brightness::light);
}

TEST(AppStyleSheet, CarriesTheComponentColoursAndScaledSizes)
{
    const AppThemeData theme = AppTheme::fromPreset(preset(u"ocean"_s), AppearanceSettings{});
    const QString sheet = AppStyleSheet::build(theme, AppTextScaler(TextScaler::noScaling(), 1.2));
    EXPECT_TRUE(sheet.contains(u"QPushButton {\n    background: rgba(14, 165, 233, 255)"_s)) << sheet.toStdString();
    EXPECT_TRUE(sheet.contains(u"font-size: 17px"_s));                    // labelLarge 14 × 1.2
    EXPECT_TRUE(sheet.contains(u"QLabel[zvRole=\"appBarTitle\"] { color: rgba(255, 255, 255, 255); font-size: 22px"_s));
    EXPECT_TRUE(sheet.contains(u"border: 2px solid rgba(14, 165, 233, 255)"_s)); // focused field
    EXPECT_FALSE(sheet.contains(u"%1"_s));
}

// --- the live theme -------------------------------------------------------------------------------------

class ThemeControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host::registerPreferences(registry_.registrarFor(platform::names::preferences));
        platform::setRegistry(&registry_);
        platform::registry().require<platform::PreferencesService>(platform::names::preferences)->remove(u"theme_mode"_s);
        for (const QString& key : {u"theme_preset_id"_s, u"theme_preset_last_dark"_s, u"theme_preset_last_light"_s,
                                   u"app_font_size_scale"_s, u"app_accent_color_index"_s})
            platform::registry().require<platform::PreferencesService>(platform::names::preferences)->remove(key);
    }
    void TearDown() override { platform::setRegistry(nullptr); }

    platform::PlatformRegistry registry_;
};

TEST_F(ThemeControllerTest, AppliesTheThemeInForceAndFollowsEveryChange)
{
    platform::state::ProviderContainer container;
    ThemeController controller(container);
    QSignalSpy applied(&controller, &ThemeController::applied);

    // Defaults: "quenta" under the dark mode shows its dark partner, "vanu_blue".
    EXPECT_EQ(QGuiApplication::palette().color(QPalette::Window).rgba(), 0xFF112117u);
    EXPECT_EQ(qApp->property("styleSheet").toString(), controller.styleSheet());

    container.read(themeModeProvider).setThemeMode(ThemeMode::light);
    EXPECT_EQ(QGuiApplication::palette().color(QPalette::Window).rgba(), 0xFFEBF0F5u); // quenta
    container.read(themePresetProvider).setPreset(preset(u"ocean"_s));
    container.read(themeModeProvider).setThemeMode(ThemeMode::dark);
    EXPECT_EQ(QGuiApplication::palette().color(QPalette::Highlight).rgba(), 0xFF0EA5E9u);
    container.read(appearanceSettingsProvider).setFontSizeScale(1.2);
    EXPECT_EQ(QGuiApplication::font().pixelSize(), 17);
    EXPECT_EQ(applied.count(), 4);

    // The light theme now is the counterpart of "ocean", until a light preset is chosen.
    EXPECT_EQ(controller.themes().light.background, preset(u"sky"_s).background);
    container.read(themePresetProvider).setPreset(preset(u"lavender"_s));
    EXPECT_EQ(controller.themes().dark.background, preset(u"ocean"_s).background);
    EXPECT_EQ(controller.themes().active().background, preset(u"ocean"_s).background); // mode still dark
}

TEST_F(ThemeControllerTest, StoredChoicesSurviveARestart)
{
    {
        platform::state::ProviderContainer container;
        container.read(themePresetProvider).setPreset(preset(u"rose_quartz"_s));
        container.read(themeModeProvider).setThemeMode(ThemeMode::light);
        container.read(appearanceSettingsProvider).setAccentColor(4);
    }
    platform::state::ProviderContainer restarted;
    const AppThemes themes = restarted.read(appThemesProvider);
    EXPECT_EQ(themes.mode, ThemeMode::light);
    EXPECT_EQ(themes.active().background, preset(u"rose_quartz"_s).background);
    EXPECT_EQ(restarted.read(appearanceSettingsProvider).value().accentColorIndex, 4);
}

} // namespace
} // namespace zv
