#include "core/theme/theme_providers.h"
#include "features/settings/screens/theme_store_screen.h"
#include "features/settings/widgets/settings_components.h"
#include "features/settings/widgets/theme_store_widgets.h"
#include "settings_test_support.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

using namespace settings;

class ThemeStoreTest : public test::SettingsScreenTest
{
protected:
    ThemeStoreScreen& open(const L10n* l10n = nullptr)
    {
        router_ = makeRouter(u"/"_s);
        router_->push(u"/settings/appearance"_s);
        router_->push(u"/settings/theme-store"_s);
        screen_ = std::make_unique<ThemeStoreScreen>(container(), router_.get(), l10n);
        screen_->resize(900, 900);
        screen_->show();
        QCoreApplication::processEvents();
        return *screen_;
    }

    void TearDown() override
    {
        screen_.reset();
        router_.reset();
        test::SettingsScreenTest::TearDown();
    }

    ThemePresetNotifier& presets() { return container().read(themePresetProvider); }
    ThemeModeNotifier& mode() { return container().read(themeModeProvider); }
    AppearanceSettingsNotifier& appearance() { return container().read(appearanceSettingsProvider); }

    std::unique_ptr<platform::router::Router> router_;
    std::unique_ptr<ThemeStoreScreen> screen_;
};

void clickCard(QWidget* widget)
{
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

TEST_F(ThemeStoreTest, ListsDarkPresetsThenLightOnesInTableOrder)
{
    ThemeStoreScreen& store = open();
    ASSERT_EQ(store.darkCards().size(), 12);
    ASSERT_EQ(store.lightCards().size(), 9);
    const QList<VanuThemePreset> dark = VanuThemePreset::darkPresets();
    const QList<VanuThemePreset> light = VanuThemePreset::lightPresets();
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(store.darkCards()[i]->preset().id, dark[i].id);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(store.lightCards()[i]->preset().id, light[i].id);
    EXPECT_TRUE(store.lightCards()[0]->isActivePreset()); // quenta
    EXPECT_EQ(store.darkTitle()->text(), u"🌙 Giao diện Tối"_s);
}

TEST_F(ThemeStoreTest, TappingACardAppliesItsPresetModeAndAccent)
{
    ThemeStoreScreen& store = open();
    mode().setThemeMode(ThemeMode::system);
    appearance().setAccentColor(5);
    ThemeStoreCard* volcanic = store.darkCards()[9];
    ASSERT_EQ(volcanic->preset().id, u"volcanic"_s);
    clickCard(volcanic);
    EXPECT_EQ(presets().value().id, u"volcanic"_s);
    EXPECT_EQ(mode().value(), ThemeMode::dark);
    EXPECT_EQ(appearance().value().accentColorIndex, 3);
    EXPECT_TRUE(volcanic->isActivePreset());
    EXPECT_FALSE(store.lightCards()[0]->isActivePreset());
    EXPECT_EQ(store.palette().color(QPalette::Window), volcanic->preset().background); // the page shows it
    EXPECT_EQ(store.header()->appliedLine(), u"Theme applied: Núi lửa"_s); // no catalogue: English

    // A light preset while the mode is dark switches the mode to light.
    clickCard(store.lightCards()[4]); // mint
    EXPECT_EQ(mode().value(), ThemeMode::light);
    EXPECT_EQ(appearance().value().accentColorIndex, 1);
    EXPECT_EQ(stored(u"theme_preset_id"_s).toString(), u"mint"_s);
}

TEST_F(ThemeStoreTest, TappingTheActiveCardAppliesItAgain)
{
    ThemeStoreScreen& store = open();
    mode().setThemeMode(ThemeMode::system);
    appearance().setAccentColor(4);
    clickCard(store.lightCards()[0]); // quenta, already active
    EXPECT_EQ(mode().value(), ThemeMode::light);
    EXPECT_EQ(appearance().value().accentColorIndex, 0);
}

TEST_F(ThemeStoreTest, ApplyButtonAppliesTheActivePresetAndOpensTheDialog)
{
    ThemeStoreScreen& store = open();
    presets().setPreset(*VanuThemePreset::getById(u"aurora"_s));
    mode().setThemeMode(ThemeMode::light);
    appearance().setAccentColor(0);
    clickCard(store.applyButton());
    EXPECT_EQ(presets().value().id, u"aurora"_s);
    EXPECT_EQ(mode().value(), ThemeMode::dark);
    EXPECT_EQ(appearance().value().accentColorIndex, 5);
    ASSERT_NE(store.successDialog(), nullptr);
    EXPECT_EQ(store.successDialog()->preset().id, u"aurora"_s);

    // A tap outside the card closes only the dialog.
    QTest::mouseClick(store.successDialog(), Qt::LeftButton, {}, QPoint(5, 5));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(store.successDialog(), nullptr);
    EXPECT_EQ(router_->location(), u"/settings/theme-store"_s);

    // "Hoàn tất" closes the dialog and leaves the store.
    clickCard(store.applyButton());
    ASSERT_NE(store.successDialog(), nullptr);
    clickCard(store.successDialog()->doneButton());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(store.successDialog(), nullptr);
    EXPECT_EQ(router_->location(), u"/settings/appearance"_s);
}

TEST_F(ThemeStoreTest, AppBarFollowsThePresetBrightness)
{
    ThemeStoreScreen& store = open();
    EXPECT_TRUE(store.appBar()->backButton()->isVisible());
    clickCard(store.darkCards()[3]); // midnight
    EXPECT_EQ(store.appBar()->titleLabel()->palette().color(QPalette::WindowText), QColor(Qt::white)); // its text
    clickCard(store.appBar()->backButton());
    EXPECT_EQ(router_->location(), u"/settings/appearance"_s);
}

struct StoreTextCase
{
    L10n::Language language;
    const char* title;
    const char* apply;
};

class ThemeStoreText : public ThemeStoreTest, public ::testing::WithParamInterface<StoreTextCase> {};

TEST_P(ThemeStoreText, FollowsTheCatalogueLanguage)
{
    const test::FixedL10n l10n(GetParam().language);
    ThemeStoreScreen& store = open(&l10n);
    EXPECT_EQ(store.appBar()->titleLabel()->text(), QString::fromUtf8(GetParam().title));
    EXPECT_EQ(store.applyButton()->text(), QString::fromUtf8(GetParam().apply));
    EXPECT_EQ(store.darkTitle()->text(), u"🌙 Giao diện Tối"_s); // sections stay Vietnamese
}

INSTANTIATE_TEST_SUITE_P(Table, ThemeStoreText,
                         ::testing::Values(StoreTextCase{L10n::Language::vi, "Kho giao diện", "Áp dụng giao diện"},
                                           StoreTextCase{L10n::Language::en, "Theme Store", "Apply Theme"},
                                           StoreTextCase{L10n::Language::km, "ហាងរូបរាង", "អនុវត្តរូបរាង"},
                                           StoreTextCase{L10n::Language::zh, "主题商店", "应用主题"}));

TEST_F(ThemeStoreTest, SectionTitlesReadOnThePresetBackgroundWhateverTheMode)
{
    ThemeStoreScreen& store = open(); // a fresh install: the dark mode with the light "quenta"
    ASSERT_EQ(mode().value(), ThemeMode::dark);
    EXPECT_EQ(store.darkTitle()->palette().color(QPalette::WindowText).rgba(), 0xFF1E293Bu);
    clickCard(store.darkCards()[0]);
    EXPECT_EQ(store.darkTitle()->palette().color(QPalette::WindowText).rgba(), 0xFFFFFFFFu);
}

TEST_F(ThemeStoreTest, Screenshots)
{
    const test::FixedL10n vietnamese(L10n::Language::vi);
    ThemeStoreScreen& store = open(&vietnamese);
    screen_->resize(900, 760);
    QTest::qWait(350);
    screenshot(store, u"theme-store-light-quenta"_s);
    clickCard(store.darkCards()[1]); // cyberpunk
    QTest::qWait(350);
    screenshot(store, u"theme-store-dark-cyberpunk"_s);
    clickCard(store.applyButton());
    QCoreApplication::processEvents();
    screenshot(store, u"theme-store-dialog-cyberpunk"_s);
}

} // namespace
} // namespace zv
