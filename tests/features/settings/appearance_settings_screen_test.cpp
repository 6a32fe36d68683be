#include "core/theme/accent_colors.h"
#include "core/theme/theme_providers.h"
#include "features/settings/logic/wallpaper_image.h"
#include "features/settings/screens/appearance_settings_screen.h"
#include "features/settings/widgets/appearance_cards.h"
#include "features/settings/widgets/chat_background_cards.h"
#include "shared/widgets/chat_wallpaper_painter.h"
#include "features/settings/widgets/live_preview_card.h"
#include "features/settings/widgets/preset_quick_strip.h"
#include "features/settings/widgets/settings_components.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "settings_test_support.h"
#include "tests/support/run_task.h"

#include <QBuffer>
#include <QImage>
#include <QScrollBar>
#include <QTest>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

using namespace settings;

QByteArray pngOf(const QSize& size, const QColor& color)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

void click(QWidget* widget)
{
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

class AppearanceScreenTest : public test::SettingsScreenTest
{
protected:
    AppearanceSettingsScreen& open(const L10n* l10n = nullptr)
    {
        router_ = makeRouter(u"/"_s);
        router_->push(u"/settings/appearance"_s);
        screen_ = std::make_unique<AppearanceSettingsScreen>(container(), router_.get(), l10n);
        screen_->resize(900, 1400);
        screen_->show();
        QCoreApplication::processEvents();
        return *screen_;
    }

    AppearanceSettingsNotifier& appearance() { return container().read(appearanceSettingsProvider); }
    ThemeModeNotifier& mode() { return container().read(themeModeProvider); }
    ThemePresetNotifier& presets() { return container().read(themePresetProvider); }

    void TearDown() override
    {
        screen_.reset();
        router_.reset();
        test::SettingsScreenTest::TearDown();
    }

    std::unique_ptr<platform::router::Router> router_;
    std::unique_ptr<AppearanceSettingsScreen> screen_;
};

// --- every control writes its key ----------------------------------------------------------------------

TEST_F(AppearanceScreenTest, ControlsWriteTheirPreferenceKeys)
{
    AppearanceSettingsScreen& screen = open();

    click(screen.fontRows()[5]); // Nunito
    EXPECT_EQ(stored(u"app_font_family"_s).toString(), u"Nunito"_s);
    EXPECT_TRUE(screen.fontRows()[5]->isSelected());

    screen.textSizeCard()->slider()->setValue(3);
    EXPECT_DOUBLE_EQ(stored(u"app_font_size_scale"_s).toDouble(), 1.2);
    EXPECT_EQ(screen.textSizeCard()->currentLabel(), u"Rất lớn (120%)"_s);

    click(screen.accentCard()->chips()[3]);
    EXPECT_EQ(stored(u"app_accent_color_index"_s).toInt(), 3);

    click(screen.bubbleCornerCard()->options()[2]);
    EXPECT_DOUBLE_EQ(stored(u"app_bubble_radius"_s).toDouble(), 22.0);

    click(screen.wallpaperPresetCard()->tiles()[3]); // mint
    EXPECT_EQ(stored(u"app_chat_wallpaper"_s).toString(), u"mint"_s);

    click(screen.quickReactionsSwitch());
    EXPECT_EQ(stored(u"app_quick_reactions"_s).toString(), u"false"_s);
    click(screen.compactModeRow()); // the whole row toggles, like its switch
    EXPECT_EQ(stored(u"app_compact_mode"_s).toString(), u"true"_s);
    EXPECT_TRUE(screen.compactModeSwitch()->isChecked());

    click(screen.modeRows()[0]);
    EXPECT_EQ(stored(u"theme_mode"_s).toInt(), 0);
}

TEST_F(AppearanceScreenTest, ShowsTheStoredValues)
{
    store(u"app_bubble_radius"_s, 12.0);
    store(u"app_accent_color_index"_s, 9);
    store(u"app_font_family"_s, u"Open Sans"_s);
    store(u"theme_mode"_s, 1);
    AppearanceSettingsScreen& screen = open();
    for (BubbleCornerOption* option : screen.bubbleCornerCard()->options())
        EXPECT_FALSE(option->isSelectedOption());
    for (AccentChip* chip : screen.accentCard()->chips())
        EXPECT_FALSE(chip->isSelectedAccent());
    EXPECT_TRUE(screen.fontRows()[6]->isSelected());
    EXPECT_TRUE(screen.modeRows()[1]->isSelected());
    EXPECT_FALSE(screen.modeRows()[2]->isSelected());
}

// --- display mode --------------------------------------------------------------------------------------

TEST_F(AppearanceScreenTest, SystemRowChangesOnlyTheMode)
{
    AppearanceSettingsScreen& screen = open();
    appearance().setAccentColor(4);
    presets().setPreset(*VanuThemePreset::getById(u"ocean"_s));
    click(screen.modeRows()[0]);
    EXPECT_EQ(mode().value(), ThemeMode::system);
    EXPECT_EQ(presets().value().id, u"ocean"_s);
    EXPECT_EQ(appearance().value().accentColorIndex, 4);
}

TEST_F(AppearanceScreenTest, DarkRowAppliesTheRememberedDarkPresetAndItsAccent)
{
    AppearanceSettingsScreen& screen = open();
    presets().setPreset(*VanuThemePreset::getById(u"sunset"_s));
    presets().setPreset(*VanuThemePreset::getById(u"mint"_s));
    appearance().setAccentColor(2);
    click(screen.modeRows()[2]);
    EXPECT_EQ(mode().value(), ThemeMode::dark);
    EXPECT_EQ(presets().value().id, u"sunset"_s);
    EXPECT_EQ(appearance().value().accentColorIndex, 4); // closest to sunset's primary
    // Tapping it again resets a hand-picked accent to the preset's.
    appearance().setAccentColor(1);
    click(screen.modeRows()[2]);
    EXPECT_EQ(appearance().value().accentColorIndex, 4);
}

TEST_F(AppearanceScreenTest, BrightnessRowsWithoutMemoryApplyTheFirstPresetOfThatBrightness)
{
    AppearanceSettingsScreen& screen = open();
    ASSERT_EQ(presets().value().id, u"quenta"_s); // light, nothing remembered
    click(screen.modeRows()[2]);
    EXPECT_EQ(presets().value().id, u"vanu_blue"_s);
    EXPECT_EQ(appearance().value().accentColorIndex, 0);
    click(screen.modeRows()[1]);
    EXPECT_EQ(presets().value().id, u"quenta"_s); // "quenta" was never chosen: the first light preset
    EXPECT_EQ(mode().value(), ThemeMode::light);
}

TEST_F(AppearanceScreenTest, LightRowWithNothingRememberedAndLightActiveChangesOnlyTheMode)
{
    AppearanceSettingsScreen& screen = open();
    appearance().setAccentColor(3);
    click(screen.modeRows()[1]);
    EXPECT_EQ(mode().value(), ThemeMode::light);
    EXPECT_EQ(presets().value().id, u"quenta"_s);
    EXPECT_EQ(appearance().value().accentColorIndex, 3);
    EXPECT_FALSE(isStored(u"theme_preset_id"_s));
}

// --- presets -------------------------------------------------------------------------------------------

TEST_F(AppearanceScreenTest, QuickStripAppliesPresetModeAndAccentTogether)
{
    AppearanceSettingsScreen& screen = open();
    mode().setThemeMode(ThemeMode::system);
    appearance().setAccentColor(5);
    PresetQuickCard* sakura = screen.presetStrip()->cards()[8];
    ASSERT_EQ(sakura->preset().id, u"sakura"_s);
    screen.presetStrip()->ensureWidgetVisible(sakura);
    click(sakura);
    EXPECT_EQ(presets().value().id, u"sakura"_s);
    EXPECT_EQ(mode().value(), ThemeMode::dark);
    EXPECT_EQ(appearance().value().accentColorIndex, 2);
    EXPECT_EQ(stored(u"theme_preset_id"_s).toString(), u"sakura"_s);
    EXPECT_EQ(stored(u"theme_preset_last_dark"_s).toString(), u"sakura"_s);
    EXPECT_TRUE(sakura->isSelectedPreset());
    EXPECT_TRUE(screen.galleryCard()->appliedText().endsWith(u"Hoa anh đào"_s));
}

TEST_F(AppearanceScreenTest, StripRevealsTheActivePresetOnce)
{
    AppearanceSettingsScreen& first = open();
    QTest::qWait(20);
    EXPECT_EQ(first.presetStrip()->scrollOffset(), 0); // "quenta" is the first card
    screen_.reset();

    store(u"theme_preset_id"_s, u"lavender"_s); // the last card
    container_.reset();
    controller_.reset();
    AppearanceSettingsScreen& last = open();
    QTest::qWait(20);
    PresetQuickStrip* strip = last.presetStrip();
    const double expected = 20 * 115 - strip->viewport()->width() / 2.0 + 57.5;
    EXPECT_EQ(strip->scrollOffset(),
              std::min<int>(static_cast<int>(std::lround(expected)), strip->horizontalScrollBar()->maximum()));
    EXPECT_GT(strip->scrollOffset(), 0);
    // A later change does not scroll the strip again.
    const int offset = strip->scrollOffset();
    click(last.modeRows()[2]);
    QTest::qWait(20);
    EXPECT_EQ(strip->scrollOffset(), offset);
}

// --- navigation and language ---------------------------------------------------------------------------

TEST_F(AppearanceScreenTest, SeeAllAndGalleryOpenTheStoreAndBackPops)
{
    AppearanceSettingsScreen& screen = open();
    EXPECT_TRUE(screen.appBar()->backButton()->isVisible());
    click(screen.seeAllButton());
    EXPECT_EQ(router_->location(), u"/settings/theme-store"_s);
    router_->pop();
    click(screen.galleryCard());
    EXPECT_EQ(router_->location(), u"/settings/theme-store"_s);
    router_->pop();
    click(screen.appBar()->backButton());
    EXPECT_EQ(router_->location(), u"/"_s);
}

TEST_F(AppearanceScreenTest, NoBackArrowWhenNothingToGoBackTo)
{
    router_ = makeRouter(u"/settings/appearance"_s);
    AppearanceSettingsScreen screen(container(), router_.get(), nullptr);
    screen.show();
    EXPECT_FALSE(screen.appBar()->backButton()->isVisible());
}

struct TitleCase
{
    std::optional<L10n::Language> language;
    const char* title;
};

class AppearanceTitle : public AppearanceScreenTest, public ::testing::WithParamInterface<TitleCase> {};

TEST_P(AppearanceTitle, FollowsTheCatalogueLanguage)
{
    std::optional<test::FixedL10n> l10n;
    if (GetParam().language)
        l10n.emplace(*GetParam().language);
    AppearanceSettingsScreen& screen = open(l10n ? &*l10n : nullptr);
    EXPECT_EQ(screen.appBar()->titleLabel()->text(), QString::fromUtf8(GetParam().title));
}

INSTANTIATE_TEST_SUITE_P(Table, AppearanceTitle,
                         ::testing::Values(TitleCase{L10n::Language::vi, "Giao diện & Font chữ"},
                                           TitleCase{L10n::Language::en, "Appearance & Fonts"},
                                           TitleCase{L10n::Language::km, "រូបរាង និងពុម្ពអក្សរ"},
                                           TitleCase{L10n::Language::zh, "外观与字体"},
                                           TitleCase{std::nullopt, "Appearance & Fonts"}));

// --- text size -----------------------------------------------------------------------------------------

struct SizeCase
{
    double scale;
    const char* label;
};

class TextSizeLabel : public ::testing::TestWithParam<SizeCase> {};

TEST_P(TextSizeLabel, NamesTheStep)
{
    EXPECT_EQ(textSizeLabel(GetParam().scale), QString::fromUtf8(GetParam().label));
}

INSTANTIATE_TEST_SUITE_P(Table, TextSizeLabel,
                         ::testing::Values(SizeCase{0.9, "Nhỏ (90%)"}, SizeCase{0.95, "Nhỏ (90%)"},
                                           SizeCase{1.0, "Vừa (100%)"}, SizeCase{1.05, "Vừa (100%)"},
                                           SizeCase{1.1, "Lớn (110%)"}, SizeCase{1.15, "Lớn (110%)"},
                                           SizeCase{1.2, "Rất lớn (120%)"}));

TEST_F(AppearanceScreenTest, PreviewFollowsFontSizeAndAccent)
{
    AppearanceSettingsScreen& screen = open();
    mode().setThemeMode(ThemeMode::light);
    appearance().setFontFamily(u"Roboto"_s);
    appearance().setFontSizeScale(1.1);
    EXPECT_EQ(screen.preview()->caption(), u"Roboto (Google / Gmail) • Lớn (110%)"_s);
    // Light, accent 0: the fixed pale blue bubble.
    EXPECT_EQ(screen.preview()->outgoingFill().rgba(), 0xFFC7DEFFu);
    EXPECT_EQ(screen.preview()->outgoingText().rgba(), 0xFF081C36u);
    // Light, another accent: the primary colour (here the preset's own, "quenta" ignores the manual accent).
    appearance().setAccentColor(3);
    EXPECT_EQ(screen.preview()->outgoingFill(), withAlpha(QColor::fromRgba(0xFF0068FF), 0.2));
    EXPECT_EQ(screen.preview()->outgoingText().rgba(), 0xFF0068FFu);
    mode().setThemeMode(ThemeMode::dark); // "vanu_blue" follows the manual accent
    EXPECT_EQ(screen.preview()->outgoingFill(), withAlpha(QColor::fromRgba(0xFFF97316), 0.28));
    EXPECT_EQ(screen.preview()->outgoingText().rgba(), 0xFFFFFFFFu);
}

// --- chat background -----------------------------------------------------------------------------------

TEST_F(AppearanceScreenTest, PickedPictureBecomesTheBackground)
{
    AppearanceSettingsScreen& screen = open();
    const QByteArray picture = pngOf({400, 300}, QColor(200, 40, 40));
    picker_->answer = [&](const platform::FilePickRequest&) {
        return QList<platform::PickedFile>{{u"/photos/red.png"_s, u"red.png"_s, picture.size(), picture}};
    };
    click(screen.customWallpaperCard()->pickButton());
    ASSERT_TRUE(QTest::qWaitFor([&] { return appearance().value().hasCustomWallpaper(); }, 5000));
    ASSERT_EQ(picker_->requests.size(), 1);
    EXPECT_EQ(picker_->requests.front().type, platform::PickedFileType::image);
    EXPECT_EQ(appearance().value().customWallpaperBase64, QString::fromLatin1(picture.toBase64()));
    EXPECT_EQ(stored(u"app_chat_wallpaper"_s).toString(), u"custom"_s);
    EXPECT_EQ(stored(u"app_custom_wallpaper_base64"_s).toString(), QString::fromLatin1(picture.toBase64()));
    EXPECT_TRUE(screen.customWallpaperCard()->showsPicture());
    EXPECT_EQ(screen.customWallpaperCard()->thumbnail()->shows(), WallpaperThumbnail::Shows::picture);
    EXPECT_EQ(screen.customWallpaperCard()->thumbnail()->decodedSize().width(), 160);
    SnackBarOverlay* snack = SnackBarOverlay::current(&screen);
    ASSERT_NE(snack, nullptr);
    EXPECT_EQ(snack->text(), u"✅ Đã cập nhật hình nền từ máy của bạn!"_s);
    EXPECT_EQ(snack->background().rgba(), 0xFF10B981u);
    EXPECT_EQ(snack->duration(), 2000);
    // No preset tile is selected while the picture is in use; "Dùng mẫu sẵn" shows.
    for (WallpaperTile* tile : screen.wallpaperPresetCard()->tiles())
        EXPECT_FALSE(tile->isSelectedTile());
    EXPECT_TRUE(screen.wallpaperPresetCard()->usePresetsButton()->isVisible());
}

TEST_F(AppearanceScreenTest, CancelledPickerChangesNothing)
{
    AppearanceSettingsScreen& screen = open();
    test::runTask(screen.pickCustomImage(), std::chrono::seconds(5));
    EXPECT_FALSE(appearance().value().hasCustomWallpaper());
    EXPECT_EQ(SnackBarOverlay::current(&screen), nullptr);
}

TEST_F(AppearanceScreenTest, PickerFailureShowsTheErrorOnRed)
{
    AppearanceSettingsScreen& screen = open();
    picker_->answer = [](const platform::FilePickRequest&) -> QList<platform::PickedFile> {
        return {{u"/nowhere/missing.png"_s, u"missing.png"_s, 0, std::nullopt}}; // unreadable file
    };
    test::runTask(screen.pickCustomImage(), std::chrono::seconds(5));
    EXPECT_FALSE(appearance().value().hasCustomWallpaper());
    SnackBarOverlay* snack = SnackBarOverlay::current(&screen);
    ASSERT_NE(snack, nullptr);
    EXPECT_TRUE(snack->text().startsWith(u"Lỗi chọn ảnh: "_s)) << snack->text().toStdString();
    EXPECT_EQ(snack->background().rgba(), 0xFFEF4444u);
}

TEST_F(AppearanceScreenTest, PictureControlsWriteOpacityAndBlur)
{
    appearance().setCustomWallpaperBase64(QString::fromLatin1(pngOf({50, 50}, Qt::blue).toBase64()));
    AppearanceSettingsScreen& screen = open();
    CustomWallpaperCard* card = screen.customWallpaperCard();
    ASSERT_TRUE(card->showsPicture());
    EXPECT_EQ(card->opacityText(), u"85%"_s);
    EXPECT_EQ(card->blurText(), u"0.0px"_s);
    card->opacitySlider()->setValue(854);
    EXPECT_DOUBLE_EQ(appearance().value().customWallpaperOpacity, 0.854);
    EXPECT_EQ(card->opacityText(), u"85%"_s);
    card->blurSlider()->setValue(1200);
    EXPECT_DOUBLE_EQ(appearance().value().customWallpaperBlur, 12.0);
    EXPECT_EQ(card->blurText(), u"12.0px"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return isStored(u"app_custom_wallpaper_blur"_s); }, 2000));
    EXPECT_DOUBLE_EQ(stored(u"app_custom_wallpaper_opacity"_s).toDouble(), 0.854);
    EXPECT_DOUBLE_EQ(stored(u"app_custom_wallpaper_blur"_s).toDouble(), 12.0);
    EXPECT_EQ(card->opacitySlider()->minimum(), 100); // never writes below 0.1
}

TEST_F(AppearanceScreenTest, DeletingThePictureReturnsToDefaultWithANotice)
{
    appearance().setCustomWallpaperBase64(QString::fromLatin1(pngOf({50, 50}, Qt::blue).toBase64()));
    AppearanceSettingsScreen& screen = open();
    click(screen.customWallpaperCard()->deleteButton());
    EXPECT_FALSE(appearance().value().hasCustomWallpaper());
    EXPECT_EQ(appearance().value().chatWallpaperId, u"default"_s);
    EXPECT_FALSE(isStored(u"app_custom_wallpaper_base64"_s));
    SnackBarOverlay* snack = SnackBarOverlay::current(&screen);
    ASSERT_NE(snack, nullptr);
    EXPECT_EQ(snack->text(), u"Đã gỡ hình nền tùy chỉnh"_s);
    EXPECT_EQ(snack->duration(), 4000);
    EXPECT_TRUE(screen.wallpaperPresetCard()->tiles()[0]->isSelectedTile());
}

TEST_F(AppearanceScreenTest, UsePresetsAndPresetTilesDropThePicture)
{
    appearance().setCustomWallpaperBase64(u"aGVsbG8="_s);
    AppearanceSettingsScreen& screen = open();
    click(screen.wallpaperPresetCard()->usePresetsButton());
    EXPECT_EQ(appearance().value().chatWallpaperId, u"default"_s);
    EXPECT_FALSE(appearance().value().hasCustomWallpaper());
    EXPECT_EQ(SnackBarOverlay::current(&screen), nullptr); // no message for this one

    appearance().setCustomWallpaperBase64(u"aGVsbG8="_s);
    click(screen.wallpaperPresetCard()->tiles()[7]);
    EXPECT_EQ(appearance().value().chatWallpaperId, u"ocean_gradient"_s);
    EXPECT_FALSE(isStored(u"app_custom_wallpaper_base64"_s));
}

TEST_F(AppearanceScreenTest, ThumbnailTellsUndecodableTextFromBrokenPicture)
{
    appearance().setCustomWallpaperBase64(u"not base64!"_s);
    AppearanceSettingsScreen& screen = open();
    EXPECT_EQ(screen.customWallpaperCard()->thumbnail()->shows(), WallpaperThumbnail::Shows::noImage);
    appearance().setCustomWallpaperBase64(QString::fromLatin1(QByteArray("plain text, no picture").toBase64()));
    EXPECT_EQ(screen.customWallpaperCard()->thumbnail()->shows(), WallpaperThumbnail::Shows::brokenImage);
}

// --- drawing the background ----------------------------------------------------------------------------

TEST(ChatWallpaperPainter, PreviewDrawsPictureAtClampedOpacity)
{
    AppearanceSettings settings;
    settings.customWallpaperBase64 = u"x"_s; // a picture is in use; its pixels are passed in below
    settings.customWallpaperOpacity = 0.02;
    QImage white(10, 10, QImage::Format_RGB32);
    white.fill(Qt::white);
    const QImage layer = ChatWallpaperPainter::renderBackground({20, 20}, 1.0, settings, true, white);
    // 0x0F172A under white at 0.05: 15 + (255 − 15)·0.05 = 27 (at 0.02 it would be 20).
    EXPECT_NEAR(qRed(layer.pixel(10, 10)), 27, 3);
    EXPECT_EQ(ChatWallpaperPainter::previewOpacity(0.02), 0.05);
    EXPECT_EQ(ChatWallpaperPainter::previewOpacity(1.4), 1.0);
}

TEST(ChatWallpaperPainter, BlurOnlyWhenAboveZero)
{
    AppearanceSettings settings;
    settings.customWallpaperBase64 = u"x"_s;
    settings.customWallpaperOpacity = 1.0;
    QImage halves(40, 40, QImage::Format_RGB32);
    halves.fill(Qt::black);
    for (int y = 0; y < 40; ++y)
        for (int x = 20; x < 40; ++x)
            halves.setPixel(x, y, qRgb(255, 255, 255));
    const QImage sharp = ChatWallpaperPainter::renderBackground({40, 40}, 1.0, settings, false, halves);
    EXPECT_EQ(qRed(sharp.pixel(18, 20)), 0);
    settings.customWallpaperBlur = 4;
    const QImage soft = ChatWallpaperPainter::renderBackground({40, 40}, 1.0, settings, false, halves);
    EXPECT_GT(qRed(soft.pixel(18, 20)), 40);
    EXPECT_LT(qRed(soft.pixel(18, 20)), 128);
}

TEST(ChatWallpaperPainter, MissingPictureFallsBackToTheCurrentFill)
{
    AppearanceSettings settings;
    settings.customWallpaperBase64 = u"x"_s;
    settings.customWallpaperOpacity = 1.0;
    const QImage layer = ChatWallpaperPainter::renderBackground({10, 10}, 1.0, settings, false, QImage());
    EXPECT_EQ(QColor(layer.pixel(5, 5)).rgba(), 0xFFEBF1F7u); // "default", light
    settings.customWallpaperBase64.reset();
    settings.chatWallpaperId = u"lavender"_s;
    EXPECT_EQ(QColor(ChatWallpaperPainter::renderBackground({10, 10}, 1.0, settings, true, QImage()).pixel(5, 5)).rgba(),
              0xFF3B0764u);
}

struct BoundCase
{
    QSize picked;
    QSize stored;
};

class WallpaperBound : public ::testing::TestWithParam<BoundCase> {};

TEST_P(WallpaperBound, ScalesLargePicturesIntoTheBounds)
{
    QImage image(GetParam().picked, QImage::Format_RGB32);
    image.fill(QColor(10, 120, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    const QByteArray stored = boundedWallpaperImage(bytes);
    EXPECT_EQ(QImage::fromData(stored).size(), GetParam().stored);
    if (GetParam().picked == GetParam().stored) {
        EXPECT_EQ(stored, bytes); // within the bounds: kept as picked
    }
}

INSTANTIATE_TEST_SUITE_P(Table, WallpaperBound,
                         ::testing::Values(BoundCase{{3000, 1000}, {1920, 640}}, BoundCase{{1000, 4000}, {480, 1920}},
                                           BoundCase{{1920, 1920}, {1920, 1920}}, BoundCase{{640, 480}, {640, 480}}));

TEST(WallpaperBound, KeepsBytesThatAreNoPicture)
{
    EXPECT_EQ(boundedWallpaperImage("not a picture"), QByteArray("not a picture"));
}

// --- screenshots for a person to look at ---------------------------------------------------------------

TEST_F(AppearanceScreenTest, Screenshots)
{
    const test::FixedL10n vietnamese(L10n::Language::vi);
    AppearanceSettingsScreen& screen = open(&vietnamese);
    screen.resize(900, 3900);
    QCoreApplication::processEvents();
    screenshot(screen, u"appearance-default"_s); // a fresh install: "quenta" under the dark mode

    click(screen.presetStrip()->cards()[4]); // midnight, dark
    appearance().setFontFamily(u"Be Vietnam Pro"_s);
    appearance().setBubbleRadius(22);
    QCoreApplication::processEvents();
    screenshot(screen, u"appearance-dark-midnight"_s);

    QImage photo(800, 500, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x)
            photo.setPixel(x, y, qRgb(40 + x * 200 / 800, 80 + y * 120 / 500, 160));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    photo.save(&buffer, "JPEG", 85);
    appearance().setCustomWallpaperBase64(QString::fromLatin1(bytes.toBase64()));
    appearance().setCustomWallpaperBlur(3);
    appearance().setCustomWallpaperOpacity(0.7);
    QCoreApplication::processEvents();
    screenshot(screen, u"appearance-dark-custom-picture"_s);

    click(screen.presetStrip()->cards()[16]); // mint, light
    appearance().setChatWallpaper(u"sunset_gradient"_s);
    appearance().setFontFamily(u"Nunito"_s);
    QCoreApplication::processEvents();
    screenshot(screen, u"appearance-light-mint"_s);
    screen.resize(900, 700);
    QCoreApplication::processEvents();
    screenshot(*screen.preview(), u"preview-light-mint"_s);
}

} // namespace
} // namespace zv
