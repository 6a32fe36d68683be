#include "core/theme/appearance_settings_notifier.h"
#include "core/theme/theme_mode_notifier.h"
#include "core/theme/theme_preset_notifier.h"
#include "host/services/settings_preferences.h"
#include "tests/support/message_capture.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

using platform::prefs::Preferences;

// A real preferences file in a private folder; `seed` writes the file as another run of the application
// left it, before any holder reads it.
class AppearanceStateTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(folder_.isValid()); }

    void seed(const std::function<void(QSettings&)>& write)
    {
        QSettings file(iniPath_, QSettings::IniFormat);
        write(file);
        file.sync();
    }

    PreferencesOpener opener() const
    {
        return [service = service_] { return Preferences(service); };
    }

    // What reached the disk, through a fresh reader of the file.
    QVariant onDisk(const QString& key) const
    {
        return QSettings(iniPath_, QSettings::IniFormat).value(key);
    }
    bool onDiskContains(const QString& key) const { return QSettings(iniPath_, QSettings::IniFormat).contains(key); }

    QTemporaryDir folder_;
    QString iniPath_ = folder_.filePath(u"preferences.ini"_s);
    std::shared_ptr<host::SettingsPreferences> service_ = std::make_shared<host::SettingsPreferences>(iniPath_);
};

PreferencesOpener missingStore()
{
    return []() -> Preferences { throw std::runtime_error("no preferences store"); };
}

// --- loading -------------------------------------------------------------------------------------------

TEST_F(AppearanceStateTest, NothingStoredGivesTheDefaults)
{
    test::MessageCapture console;
    AppearanceSettingsNotifier appearance(opener());
    ThemeModeNotifier mode(opener());
    ThemePresetNotifier preset(opener());

    const AppearanceSettings& s = appearance.value();
    EXPECT_EQ(s.fontFamily, u"system"_s);
    EXPECT_EQ(s.fontSizeScale, 1.0);
    EXPECT_EQ(s.bubbleRadius, 16.0);
    EXPECT_EQ(s.chatWallpaperId, u"default"_s);
    EXPECT_FALSE(s.customWallpaperBase64.has_value());
    EXPECT_EQ(s.customWallpaperOpacity, 0.85);
    EXPECT_EQ(s.customWallpaperBlur, 0.0);
    EXPECT_EQ(s.accentColorIndex, 0);
    EXPECT_FALSE(s.isCompactMode);
    EXPECT_TRUE(s.showQuickReactions);
    EXPECT_EQ(mode.value(), ThemeMode::dark);
    EXPECT_EQ(preset.value().id, u"quenta"_s);
    EXPECT_FALSE(preset.lastPresetFor(Brightness::dark).has_value());
    EXPECT_FALSE(preset.lastPresetFor(Brightness::light).has_value());
    EXPECT_TRUE(console.contains(u"ℹ️ [Theme] Chưa có theme đã lưu, dùng mặc định tối."_s));
    EXPECT_TRUE(console.contains(u"ℹ️ [Theme] Chưa có kho giao diện đã lưu."_s));
}

TEST_F(AppearanceStateTest, StoredValuesReplaceTheDefaults)
{
    seed([](QSettings& f) {
        f.setValue(u"app_font_family"_s, u"Nunito"_s);
        f.setValue(u"app_font_size_scale"_s, 1.1);
        f.setValue(u"app_bubble_radius"_s, 22.0);
        f.setValue(u"app_chat_wallpaper"_s, u"custom"_s);
        f.setValue(u"app_custom_wallpaper_base64"_s, u"aGVsbG8="_s);
        f.setValue(u"app_custom_wallpaper_opacity"_s, 0.5);
        f.setValue(u"app_custom_wallpaper_blur"_s, 3.5);
        f.setValue(u"app_accent_color_index"_s, 4);
        f.setValue(u"app_compact_mode"_s, true);
        f.setValue(u"app_quick_reactions"_s, false);
        f.setValue(u"theme_mode"_s, 1);
        f.setValue(u"theme_preset_id"_s, u"ocean"_s);
        f.setValue(u"theme_preset_last_light"_s, u"sky"_s);
    });
    AppearanceSettingsNotifier appearance(opener());
    ThemeModeNotifier mode(opener());
    ThemePresetNotifier preset(opener());

    const AppearanceSettings& s = appearance.value();
    EXPECT_EQ(s.fontFamily, u"Nunito"_s);
    EXPECT_DOUBLE_EQ(s.fontSizeScale, 1.1);
    EXPECT_DOUBLE_EQ(s.bubbleRadius, 22.0);
    EXPECT_EQ(s.chatWallpaperId, u"custom"_s);
    EXPECT_EQ(s.customWallpaperBase64, u"aGVsbG8="_s);
    EXPECT_DOUBLE_EQ(s.customWallpaperOpacity, 0.5);
    EXPECT_DOUBLE_EQ(s.customWallpaperBlur, 3.5);
    EXPECT_EQ(s.accentColorIndex, 4);
    EXPECT_TRUE(s.isCompactMode);
    EXPECT_FALSE(s.showQuickReactions);
    EXPECT_EQ(mode.value(), ThemeMode::light);
    EXPECT_EQ(preset.value().id, u"ocean"_s);
    EXPECT_EQ(preset.lastPresetFor(Brightness::dark)->id, u"ocean"_s); // the loaded preset is remembered
    EXPECT_EQ(preset.lastPresetFor(Brightness::light)->id, u"sky"_s);
}

struct ModeCase
{
    const char* name;
    std::optional<QVariant> stored;
    ThemeMode expected;
    const char* line; // printed to the debug console, or empty
};

class ThemeModeLoad : public AppearanceStateTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(ThemeModeLoad, ReadsTheStoredIndex)
{
    const ModeCase& c = GetParam();
    if (c.stored)
        seed([&](QSettings& f) { f.setValue(u"theme_mode"_s, *c.stored); });
    test::MessageCapture console;
    ThemeModeNotifier mode(opener());
    EXPECT_EQ(mode.value(), c.expected);
    if (*c.line) {
        EXPECT_TRUE(console.contains(QString::fromUtf8(c.line))) << console.lines().join(u"\n"_s).toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ThemeModeLoad,
    ::testing::Values(ModeCase{"Missing", std::nullopt, ThemeMode::dark, "ℹ️ [Theme] Chưa có theme đã lưu, dùng mặc định tối."},
                      ModeCase{"System", QVariant(0), ThemeMode::system, ""},
                      ModeCase{"Light", QVariant(1), ThemeMode::light, ""},
                      ModeCase{"Dark", QVariant(2), ThemeMode::dark, ""},
                      ModeCase{"AboveRange", QVariant(3), ThemeMode::dark, "⚠️ [Theme] Chỉ số theme không hợp lệ: 3"},
                      ModeCase{"BelowRange", QVariant(-1), ThemeMode::dark, "⚠️ [Theme] Chỉ số theme không hợp lệ: -1"},
                      ModeCase{"NotANumber", QVariant(u"light"_s), ThemeMode::dark, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppearanceStateTest, ThemeModeWithoutStoreKeepsDarkAndSaysWhy)
{
    test::MessageCapture console;
    ThemeModeNotifier mode(missingStore());
    EXPECT_EQ(mode.value(), ThemeMode::dark);
    EXPECT_TRUE(console.contains(u"⚠️ [Theme] Không nạp được theme đã lưu: no preferences store"_s));
    EXPECT_FALSE(mode.setThemeMode(ThemeMode::light));
    EXPECT_EQ(mode.value(), ThemeMode::light); // the state keeps the change
    EXPECT_TRUE(console.contains(u"⚠️ [Theme] Không lưu được chế độ sáng/tối: no preferences store"_s));
}

struct PresetCase
{
    const char* name;
    std::optional<QString> active;
    std::optional<QString> lastDark;
    std::optional<QString> lastLight;
    const char* expectedActive;
    const char* expectedDark;  // "" for an empty slot
    const char* expectedLight; // "" for an empty slot
    const char* line;
};

class ThemePresetLoad : public AppearanceStateTest, public ::testing::WithParamInterface<PresetCase> {};

TEST_P(ThemePresetLoad, RebuildsActivePresetAndMemory)
{
    const PresetCase& c = GetParam();
    seed([&](QSettings& f) {
        if (c.active)
            f.setValue(u"theme_preset_id"_s, *c.active);
        if (c.lastDark)
            f.setValue(u"theme_preset_last_dark"_s, *c.lastDark);
        if (c.lastLight)
            f.setValue(u"theme_preset_last_light"_s, *c.lastLight);
    });
    test::MessageCapture console;
    ThemePresetNotifier preset(opener());
    EXPECT_EQ(preset.value().id, QString::fromUtf8(c.expectedActive));
    const auto dark = preset.lastPresetFor(Brightness::dark);
    const auto light = preset.lastPresetFor(Brightness::light);
    EXPECT_EQ(dark ? dark->id : QString(), QString::fromUtf8(c.expectedDark));
    EXPECT_EQ(light ? light->id : QString(), QString::fromUtf8(c.expectedLight));
    if (*c.line) {
        EXPECT_TRUE(console.contains(QString::fromUtf8(c.line))) << console.lines().join(u"\n"_s).toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ThemePresetLoad,
    ::testing::Values(
        PresetCase{"UnknownIdKeepsDefault", u"vanu_dark"_s, {}, {}, "quenta", "", "",
                   "⚠️ [Theme] Không tìm thấy giao diện đã lưu: vanu_dark"},
        PresetCase{"EmptyIdKeepsDefault", u""_s, {}, {}, "quenta", "", "", "ℹ️ [Theme] Chưa có kho giao diện đã lưu."},
        PresetCase{"LightPresetUnderDarkKeyLandsInLightSlot", {}, u"mint"_s, {}, "quenta", "", "mint", ""},
        PresetCase{"BothKeysLightSecondWins", {}, u"mint"_s, u"sky"_s, "quenta", "", "sky", ""},
        PresetCase{"DarkPresetUnderLightKeyWinsDarkSlot", {}, u"forest"_s, u"ocean"_s, "quenta", "ocean", "", ""},
        PresetCase{"UnknownRememberedIdsSkipped", {}, u"nope"_s, u""_s, "quenta", "", "", ""},
        PresetCase{"ActivePresetReplacesItsSlot", u"sunset"_s, u"forest"_s, u"sky"_s, "sunset", "sunset", "sky", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// --- setters -------------------------------------------------------------------------------------------

TEST_F(AppearanceStateTest, EachSetterChangesStateAtOnceThenWritesItsKey)
{
    AppearanceSettingsNotifier appearance(opener());
    QSignalSpy changed(&appearance, &platform::state::StateHolderBase::changed);

    EXPECT_TRUE(appearance.setFontFamily(u"Roboto"_s));
    EXPECT_TRUE(appearance.setFontSizeScale(1.2));
    EXPECT_TRUE(appearance.setBubbleRadius(8));
    EXPECT_TRUE(appearance.setCustomWallpaperOpacity(0.4));
    EXPECT_TRUE(appearance.setCustomWallpaperBlur(12));
    EXPECT_TRUE(appearance.setAccentColor(3));
    EXPECT_TRUE(appearance.toggleCompactMode());
    EXPECT_TRUE(appearance.toggleQuickReactions());
    EXPECT_EQ(changed.count(), 8);
    EXPECT_TRUE(appearance.hasPendingWrites()); // opacity and blur wait for the drag to pause
    EXPECT_FALSE(onDiskContains(u"app_custom_wallpaper_opacity"_s));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !appearance.hasPendingWrites(); }, 2000));

    EXPECT_EQ(onDisk(u"app_font_family"_s).toString(), u"Roboto"_s);
    EXPECT_DOUBLE_EQ(onDisk(u"app_font_size_scale"_s).toDouble(), 1.2);
    EXPECT_DOUBLE_EQ(onDisk(u"app_bubble_radius"_s).toDouble(), 8.0);
    EXPECT_DOUBLE_EQ(onDisk(u"app_custom_wallpaper_opacity"_s).toDouble(), 0.4);
    EXPECT_DOUBLE_EQ(onDisk(u"app_custom_wallpaper_blur"_s).toDouble(), 12.0);
    EXPECT_EQ(onDisk(u"app_accent_color_index"_s).toInt(), 3);
    EXPECT_EQ(onDisk(u"app_compact_mode"_s).toString(), u"true"_s);
    EXPECT_EQ(onDisk(u"app_quick_reactions"_s).toString(), u"false"_s);

    // A second run of the application reads back what this one wrote.
    AppearanceSettingsNotifier reopened(opener());
    EXPECT_EQ(reopened.value(), appearance.value());
}

TEST_F(AppearanceStateTest, SliderDragWritesOnceItPausesAndWhenTheHolderEnds)
{
    {
        AppearanceSettingsNotifier appearance(opener());
        for (int step = 0; step < 20; ++step)
            appearance.setCustomWallpaperOpacity(0.1 + step * 0.01);
        EXPECT_DOUBLE_EQ(appearance.value().customWallpaperOpacity, 0.29); // the state follows every step
        EXPECT_FALSE(onDiskContains(u"app_custom_wallpaper_opacity"_s));
        EXPECT_TRUE(QTest::qWaitFor([&] { return onDiskContains(u"app_custom_wallpaper_opacity"_s); }, 2000));
        EXPECT_NEAR(onDisk(u"app_custom_wallpaper_opacity"_s).toDouble(), 0.29, 1e-9);

        appearance.setCustomWallpaperBlur(7.5);
        EXPECT_TRUE(appearance.flushPendingWrites());
        EXPECT_DOUBLE_EQ(onDisk(u"app_custom_wallpaper_blur"_s).toDouble(), 7.5);

        appearance.setCustomWallpaperBlur(9);
    } // ends before the pause: written on the way out
    EXPECT_DOUBLE_EQ(onDisk(u"app_custom_wallpaper_blur"_s).toDouble(), 9.0);
}

TEST_F(AppearanceStateTest, PresetWallpaperDropsTheCustomImage)
{
    AppearanceSettingsNotifier appearance(opener());
    appearance.setCustomWallpaperBase64(u"aGVsbG8="_s);
    EXPECT_EQ(appearance.value().chatWallpaperId, u"custom"_s);
    EXPECT_TRUE(appearance.value().hasCustomWallpaper());
    EXPECT_EQ(appearance.value().currentWallpaper().id, u"default"_s); // "custom" is no preset background
    EXPECT_EQ(onDisk(u"app_chat_wallpaper"_s).toString(), u"custom"_s);
    EXPECT_EQ(onDisk(u"app_custom_wallpaper_base64"_s).toString(), u"aGVsbG8="_s);

    appearance.setChatWallpaper(u"mint"_s);
    EXPECT_FALSE(appearance.value().customWallpaperBase64.has_value());
    EXPECT_EQ(appearance.value().currentWallpaper().id, u"mint"_s);
    EXPECT_FALSE(onDiskContains(u"app_custom_wallpaper_base64"_s));
    EXPECT_EQ(onDisk(u"app_chat_wallpaper"_s).toString(), u"mint"_s);

    appearance.setCustomWallpaperBase64(u"aGVsbG8="_s);
    appearance.clearCustomWallpaper();
    EXPECT_FALSE(appearance.value().hasCustomWallpaper());
    EXPECT_EQ(appearance.value().chatWallpaperId, u"default"_s);
    EXPECT_FALSE(onDiskContains(u"app_custom_wallpaper_base64"_s));
    EXPECT_EQ(onDisk(u"app_chat_wallpaper"_s).toString(), u"default"_s);
}

TEST_F(AppearanceStateTest, SetterWithoutStoreKeepsNewStateAndReportsFailure)
{
    test::MessageCapture console;
    AppearanceSettingsNotifier appearance(missingStore());
    EXPECT_EQ(appearance.value(), AppearanceSettings{});
    EXPECT_FALSE(appearance.setBubbleRadius(22));
    EXPECT_EQ(appearance.value().bubbleRadius, 22.0);
}

TEST_F(AppearanceStateTest, SetPresetRemembersItForItsBrightnessAndStoresBothKeys)
{
    ThemePresetNotifier presets(opener());
    presets.setPreset(*VanuThemePreset::getById(u"midnight"_s));
    presets.setPreset(*VanuThemePreset::getById(u"sky"_s));
    EXPECT_EQ(presets.value().id, u"sky"_s);
    EXPECT_EQ(presets.lastPresetFor(Brightness::dark)->id, u"midnight"_s);
    EXPECT_EQ(presets.lastPresetFor(Brightness::light)->id, u"sky"_s);
    EXPECT_EQ(onDisk(u"theme_preset_id"_s).toString(), u"sky"_s);
    EXPECT_EQ(onDisk(u"theme_preset_last_dark"_s).toString(), u"midnight"_s);
    EXPECT_EQ(onDisk(u"theme_preset_last_light"_s).toString(), u"sky"_s);

    ThemeModeNotifier mode(opener());
    mode.setThemeMode(ThemeMode::system);
    EXPECT_EQ(onDisk(u"theme_mode"_s).toInt(), 0);
}

// --- derived values ------------------------------------------------------------------------------------

struct AccentCase
{
    int index;
    QRgb manual;
};

class ManualAccent : public ::testing::TestWithParam<AccentCase> {};

TEST_P(ManualAccent, ClampsIndexIntoTheList)
{
    AppearanceSettings settings;
    settings.accentColorIndex = GetParam().index;
    EXPECT_EQ(settings.manualAccentColor().rgba(), GetParam().manual);
}

INSTANTIATE_TEST_SUITE_P(Table, ManualAccent,
                         ::testing::Values(AccentCase{0, 0xFF0068FF}, AccentCase{3, 0xFFF97316}, AccentCase{5, 0xFF06B6D4},
                                           AccentCase{9, 0xFF06B6D4}, AccentCase{-1, 0xFF0068FF}));

TEST(AccentRules, ManualAccentColoursOnlyTheVanuIds)
{
    AppearanceSettings settings;
    settings.accentColorIndex = 3;
    const VanuThemePreset ocean = *VanuThemePreset::getById(u"ocean"_s);
    EXPECT_EQ(settings.accentColorFor(ocean).rgba(), 0xFF0EA5E9u);
    EXPECT_EQ(settings.accentColorFor(*VanuThemePreset::getById(u"vanu_blue"_s)).rgba(), 0xFFF97316u);
    VanuThemePreset vanuDark = ocean;
    vanuDark.id = u"vanu_dark"_s;
    EXPECT_EQ(settings.accentColorFor(vanuDark).rgba(), 0xFFF97316u);
    EXPECT_EQ(settings.accentColorFor(*VanuThemePreset::getById(u"pure_white"_s)).rgba(), 0xFF006AFDu);
}

TEST(AppearanceSettings, CopyWithKeepsUnsetFieldsAndClearWins)
{
    AppearanceSettings settings;
    settings.customWallpaperBase64 = u"b2xk"_s;
    const auto moved = settings.copyWith({.bubbleRadius = 8});
    EXPECT_EQ(moved.bubbleRadius, 8.0);
    EXPECT_EQ(moved.customWallpaperBase64, u"b2xk"_s);
    const auto cleared = settings.copyWith({.customWallpaperBase64 = u"bmV3"_s, .clearCustomWallpaper = true});
    EXPECT_FALSE(cleared.customWallpaperBase64.has_value());
    EXPECT_EQ(settings.copyWith({.customWallpaperBase64 = u"bmV3"_s}).customWallpaperBase64, u"bmV3"_s);
}

TEST(AppearanceSettings, UnknownIdsFallBackToFirstOptions)
{
    AppearanceSettings settings;
    settings.fontFamily = u"Comic Sans"_s;
    settings.chatWallpaperId = u"custom"_s;
    EXPECT_EQ(settings.currentFontOption().id, u"system"_s);
    EXPECT_EQ(settings.currentWallpaper().id, u"default"_s);
    settings.fontFamily = u"Roboto"_s;
    settings.chatWallpaperId = u"ocean_gradient"_s;
    EXPECT_EQ(settings.currentFontOption().family, u"VanuRoboto"_s);
    EXPECT_EQ(settings.currentWallpaper().darkGradient->size(), 2);
}

TEST(CustomWallpaperBytes, DecodesStandardBase64AndRejectsTheRest)
{
    AppearanceSettings settings;
    EXPECT_FALSE(settings.customWallpaperBytes().has_value());
    settings.customWallpaperBase64 = u""_s;
    EXPECT_FALSE(settings.hasCustomWallpaper());
    settings.customWallpaperBase64 = u"aGVsbG8="_s;
    EXPECT_EQ(settings.customWallpaperBytes(), QByteArray("hello"));
    settings.customWallpaperBase64 = u"not base64!"_s;
    EXPECT_TRUE(settings.hasCustomWallpaper()); // present, just not decodable
    EXPECT_FALSE(settings.customWallpaperBytes().has_value());
    settings.customWallpaperBase64 = u"aGVsbG8_"_s; // the URL-safe alphabet is not the standard one
    EXPECT_FALSE(settings.customWallpaperBytes().has_value());
}

TEST(CustomWallpaperBytes, SixthDistinctImageEmptiesTheCacheFirst)
{
    AppearanceSettings settings;
    // Other tests share the process-wide cache: add distinct images until it holds exactly one.
    for (int i = 0; i < 6; ++i) {
        settings.customWallpaperBase64 = QString::fromLatin1(("warmup-" + QByteArray::number(i)).toBase64());
        settings.customWallpaperBytes();
        if (AppearanceSettings::wallpaperCacheSize() == 1)
            break;
    }
    ASSERT_EQ(AppearanceSettings::wallpaperCacheSize(), 1);
    for (int i = 0; i < 4; ++i) {
        settings.customWallpaperBase64 = QString::fromLatin1(QByteArray::number(i * 1000 + 7).toBase64());
        settings.customWallpaperBytes();
    }
    EXPECT_EQ(AppearanceSettings::wallpaperCacheSize(), 5);
    settings.customWallpaperBytes(); // cached: no change
    EXPECT_EQ(AppearanceSettings::wallpaperCacheSize(), 5);
    settings.customWallpaperBase64 = u"c2l4dGg="_s;
    EXPECT_EQ(settings.customWallpaperBytes(), QByteArray("sixth"));
    EXPECT_EQ(AppearanceSettings::wallpaperCacheSize(), 1);
    // An undecodable text empties a full cache too, and stores nothing.
    for (int i = 0; i < 4; ++i) {
        settings.customWallpaperBase64 = QString::fromLatin1(QByteArray::number(i * 77 + 1).toBase64());
        settings.customWallpaperBytes();
    }
    settings.customWallpaperBase64 = u"%%%"_s;
    EXPECT_FALSE(settings.customWallpaperBytes().has_value());
    EXPECT_EQ(AppearanceSettings::wallpaperCacheSize(), 0);
}

} // namespace
} // namespace zv
