#include "core/l10n/l10n_providers.h"
#include "core/l10n/onboarding_service.h"
#include "core/theme/app_assets.h"
#include "core/theme/app_fonts.h"
#include "core/theme/theme_controller.h"
#include "core/theme/theme_providers.h"
#include "features/onboarding/screens/onboarding_screen.h"
#include "shared/widgets/language_sheet.h"
#include "features/onboarding/widgets/main_button.h"
#include "features/onboarding/widgets/page_dots.h"
#include "features/onboarding/widgets/slide_pager.h"
#include "features/onboarding/widgets/slide_view.h"
#include "features/onboarding/widgets/visual_card.h"
#include "features/onboarding/onboarding_style.h"
#include "host/services/registrations.h"
#include "platform/router/router.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"
#include "platform/services/url_launcher_service.h"
#include "platform/state/provider_container.h"
#include "tests/support/build_paths.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

using namespace onboarding;

// The system's URL handler stands in for the browser: a test says whether it would take an address and sees
// what it was asked to open.
class RecordingUrlLauncher : public platform::UrlLauncherService
{
public:
    bool answer = true;
    QList<QUrl> asked;
    QList<QUrl> launched;

    bool canLaunch(const QUrl& url) const override
    {
        const_cast<RecordingUrlLauncher*>(this)->asked.append(url);
        return answer;
    }
    bool launch(const QUrl& url) override
    {
        launched.append(url);
        return true;
    }
};

const OnboardingCompany kCompany{u"Công ty Cổ phần Mẫu"_s, u"Sample Joint Stock Company"_s,
                                 QUrl(u"https://www.example.com/"_s), u"contact@example.com"_s};

// The real preferences store, a state container with the theme applied, and a router standing on
// "/onboarding" with the sign-in page next to it.
class OnboardingScreenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppAssets::setBaseDir(zv::test::inBuildTree(QStringLiteral(ZV_TEST_ASSET_BASE_DIR)));
        AppFonts::loadBundledFonts();
        host::registerPreferences(registry_.registrarFor(platform::names::preferences));
        registry_.registrarFor(platform::names::urlLauncher).provide(launcher_);
        platform::setRegistry(&registry_);
        for (const QString& key : prefs()->keys())
            prefs()->remove(key);
        OnboardingService::resetCacheForTesting();
    }

    void TearDown() override
    {
        screen_.reset();
        router_.reset();
        controller_.reset();
        container_.reset();
        OnboardingService::resetCacheForTesting();
        platform::setRegistry(nullptr);
    }

    std::shared_ptr<platform::PreferencesService> prefs() const
    {
        return registry_.require<platform::PreferencesService>(platform::names::preferences);
    }
    QVariant stored(const QString& key) const { return QSettings(prefs()->filePath(), QSettings::IniFormat).value(key); }

    platform::state::ProviderContainer& container()
    {
        if (!container_) {
            container_ = std::make_unique<platform::state::ProviderContainer>();
            controller_ = std::make_unique<ThemeController>(*container_);
        }
        return *container_;
    }

    OnboardingScreen& open(const OnboardingCompany& company = kCompany, QSize size = QSize(900, 860))
    {
        platform::router::RouterConfig config;
        auto page = [](const platform::router::RouteState&) -> QWidget* { return nullptr; };
        config.routes = {{.path = u"/onboarding"_s, .builder = page}, {.path = u"/login"_s, .builder = page}};
        config.initialLocation = u"/onboarding"_s;
        router_ = std::make_unique<platform::router::Router>(config);
        screen_ = std::make_unique<OnboardingScreen>(container(), router_.get(), company);
        screen_->resize(size);
        screen_->show();
        QCoreApplication::processEvents();
        return *screen_;
    }

    void setLocale(const QString& code)
    {
        container().read(localeProvider).setLocale(code);
        QCoreApplication::processEvents();
    }

    static void click(QWidget* widget)
    {
        ASSERT_NE(widget, nullptr);
        ASSERT_TRUE(widget->isVisible());
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        QCoreApplication::processEvents();
    }

    // Drags the pager sideways by `pages` widths (positive: towards later slides), as a slow swipe.
    static void swipe(SlidePager* pager, double pages)
    {
        const QPointF start(pager->width() / 2.0, pager->height() / 2.0);
        const QPointF end = start - QPointF(pages * pager->width() * 0.45, 0);
        auto send = [&](QEvent::Type type, const QPointF& at, Qt::MouseButtons buttons) {
            QMouseEvent event(type, at, pager->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
            QApplication::sendEvent(pager, &event);
        };
        send(QEvent::MouseButtonPress, start, Qt::LeftButton);
        QTest::qWait(200); // slow enough not to count as a flick
        send(QEvent::MouseMove, (start + end) / 2, Qt::LeftButton);
        send(QEvent::MouseMove, end, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, end, Qt::NoButton);
        QTest::qWait(SlidePager::kAnimationMs + 150);
    }

    // Saves what the widget shows for a person to look at (ZV_SCREENSHOT_DIR overrides the build's folder).
    static void screenshot(QWidget& widget, const QString& name)
    {
        QString dir = qEnvironmentVariable("ZV_SCREENSHOT_DIR");
        if (dir.isEmpty())
            dir = zv::test::inBuildTree(QStringLiteral(ZV_TEST_SCREENSHOT_DIR));
        QDir().mkpath(dir);
        const QString path = dir + u'/' + name + u".png"_s;
        EXPECT_TRUE(widget.grab().save(path)) << path.toStdString();
    }

    platform::PlatformRegistry registry_;
    std::shared_ptr<RecordingUrlLauncher> launcher_ = std::make_shared<RecordingUrlLauncher>();
    std::unique_ptr<platform::state::ProviderContainer> container_;
    std::unique_ptr<ThemeController> controller_;
    std::unique_ptr<platform::router::Router> router_;
    std::unique_ptr<OnboardingScreen> screen_;
};

struct LanguageCase
{
    const char* code;
    const char* chip;
    const char* skip;
    const char* next;
    const char* start;
    const char* firstTitle;
};

class OnboardingLanguage : public OnboardingScreenTest, public ::testing::WithParamInterface<LanguageCase>
{};

TEST_P(OnboardingLanguage, SwitchesItsLabelsLive)
{
    OnboardingScreen& screen = open();
    setLocale(QString::fromUtf8(GetParam().code));

    EXPECT_EQ(screen.languageChip()->text(), QString::fromUtf8(GetParam().chip));
    EXPECT_EQ(screen.skipButton()->text(), QString::fromUtf8(GetParam().skip));
    EXPECT_EQ(screen.mainButton()->text(), QString::fromUtf8(GetParam().next));
    EXPECT_FALSE(screen.mainButton()->isStart());
    EXPECT_EQ(screen.slideView(0)->titleText(), QString::fromUtf8(GetParam().firstTitle));
    // The tags are Vietnamese in every language.
    EXPECT_EQ(screen.slideView(0)->tagText(), u"SIÊU LIÊN LẠC DOANH NGHIỆP"_s);
    EXPECT_EQ(screen.slideView(3)->tagText(), u"HỆ SINH THÁI DOANH NGHIỆP"_s);

    screen.pager()->jumpToPage(3);
    EXPECT_EQ(screen.mainButton()->text(), QString::fromUtf8(GetParam().start));
    EXPECT_TRUE(screen.mainButton()->isStart());
    EXPECT_EQ(screen.productLabel()->text(), u"i-Zentrivo@QVR"_s);
}

INSTANTIATE_TEST_SUITE_P(
    Table, OnboardingLanguage,
    ::testing::Values(
        LanguageCase{"vi", "🇻🇳 VN", "Bỏ qua", "Tiếp tục", "Bắt đầu ngay", "Siêu liên lạc & Điều phối Doanh nghiệp"},
        LanguageCase{"en", "🇬🇧 EN", "Skip", "Next", "Get Started", "Enterprise Zentrivo & Logistics Dispatch"},
        LanguageCase{"zh", "🇨🇳 ZH", "跳过", "下一步", "开始使用", "Enterprise Zentrivo & Logistics Dispatch"},
        LanguageCase{"km", "🇰🇭 KM", "រំលង", "បន្ត", "ចាប់ផ្តើម", "Enterprise Zentrivo & Logistics Dispatch"},
        // A language without a catalogue: English slides, Vietnamese buttons.
        LanguageCase{"fr", "🌐", "Bỏ qua", "Tiếp tục", "Bắt đầu ngay", "Enterprise Zentrivo & Logistics Dispatch"}),
    [](const auto& info) { return std::string(info.param.code); });

TEST_F(OnboardingScreenTest, FirstRunShowsTheFirstSlideInVietnamese)
{
    OnboardingScreen& screen = open();
    EXPECT_EQ(screen.currentPage(), 0);
    EXPECT_EQ(screen.pageDots()->current(), 0);
    EXPECT_EQ(screen.languageChip()->text(), u"🇻🇳 VN"_s);
    EXPECT_EQ(screen.slideView(0)->descriptionText(),
              u"Giải pháp nhắn tin, gọi thoại/video và điều phối công việc thời gian thực tốc độ cao dành riêng cho "
              u"Cán bộ Nhân viên & Đối tác QVR."_s);
    EXPECT_EQ(screen.slideView(0)->chipTexts(),
              (QStringList{u"⚡ Tốc độ tức thì"_s, u"📦 Điều phối vận đơn"_s, u"👥 Nhóm phòng ban"_s}));
    EXPECT_EQ(screen.slideView(0)->visualCard()->illustration(), IllustrationType::chat);
    EXPECT_LE(screen.content()->width(), OnboardingScreen::kMaxContentWidth);
    EXPECT_EQ(screen.content()->geometry().center().x(), screen.rect().center().x());
}

TEST_F(OnboardingScreenTest, NextWalksTheSlidesThenSetsTheFlagAndGoesToSignIn)
{
    OnboardingScreen& screen = open();
    for (int page = 1; page <= 3; ++page) {
        click(screen.mainButton());
        EXPECT_EQ(screen.currentPage(), page);
        EXPECT_EQ(screen.pageDots()->current(), page);
        EXPECT_EQ(router_->location(), u"/onboarding"_s);
    }
    EXPECT_TRUE(screen.mainButton()->isStart());
    EXPECT_EQ(OnboardingService::cachedFlag(), std::nullopt);

    click(screen.mainButton());
    EXPECT_EQ(router_->location(), u"/login"_s);
    EXPECT_FALSE(router_->canPop()); // replaced: Back does not return to the slides
    EXPECT_EQ(OnboardingService::cachedFlag(), true);
    EXPECT_EQ(stored(u"vanu_has_seen_onboarding"_s).toString(), u"true"_s);
}

TEST_F(OnboardingScreenTest, SkipLeavesFromTheFirstSlide)
{
    OnboardingScreen& screen = open();
    click(screen.skipButton());
    EXPECT_EQ(router_->location(), u"/login"_s);
    EXPECT_EQ(screen.currentPage(), 0);
    EXPECT_EQ(OnboardingService::cachedFlag(), true);
    OnboardingService::resetCacheForTesting(); // the next start reads the stored flag
    prefs()->reload();
    EXPECT_TRUE(OnboardingService::hasSeenOnboarding());
}

TEST_F(OnboardingScreenTest, SwipingToTheLastSlideTurnsTheButtonIntoStartAndBack)
{
    setLocale(u"en"_s);
    OnboardingScreen& screen = open();
    screen.pager()->jumpToPage(2);
    swipe(screen.pager(), 1);
    EXPECT_EQ(screen.currentPage(), 3);
    EXPECT_EQ(screen.mainButton()->text(), u"Get Started"_s);
    EXPECT_EQ(screen.mainButton()->iconGlyph(), glyph::rocket);
    EXPECT_EQ(screen.mainButton()->fillColor(), palette::green);

    swipe(screen.pager(), -1);
    EXPECT_EQ(screen.currentPage(), 2);
    EXPECT_EQ(screen.mainButton()->text(), u"Next"_s);
    EXPECT_EQ(screen.mainButton()->iconGlyph(), glyph::arrowForward);
    EXPECT_EQ(screen.mainButton()->fillColor(), palette::blue);

    // A swipe past the last slide stays on it.
    screen.pager()->jumpToPage(3);
    swipe(screen.pager(), 1);
    EXPECT_EQ(screen.currentPage(), 3);
    EXPECT_NEAR(screen.pager()->position(), 3.0, 1e-6);
}

TEST_F(OnboardingScreenTest, DotsMarkTheCurrentSlideWithAPill)
{
    OnboardingScreen& screen = open();
    click(screen.mainButton());
    QTest::qWait(PageDots::kAnimationMs + 100);
    const QList<QRectF> dots = screen.pageDots()->dotRects();
    ASSERT_EQ(dots.size(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(dots[i].width(), i == 1 ? 28 : 7) << i;
        EXPECT_DOUBLE_EQ(dots[i].height(), 7) << i;
    }
}

TEST_F(OnboardingScreenTest, LanguageSheetChangesTheLanguageAtOnceAndStoresIt)
{
    OnboardingScreen& screen = open();
    screen.pager()->jumpToPage(1);
    click(screen.languageChip());
    LanguageSheet* sheet = screen.languageSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->titleText(), u"Chọn ngôn ngữ / Select Language"_s);
    QStringList rows;
    QStringList current;
    for (const LanguageSheetRow* row : sheet->rows()) {
        rows.append(row->text());
        if (row->isCurrent())
            current.append(row->code());
    }
    EXPECT_EQ(rows, (QStringList{u"🇻🇳 Tiếng Việt (Vietnamese)"_s, u"🇬🇧 English (International)"_s,
                                 u"🇨🇳 中文 (Chinese)"_s, u"🇰🇭 ភាសាខ្មែរ (Khmer)"_s}));
    EXPECT_EQ(current, QStringList{u"vi"_s});

    click(sheet->rows()[1]);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(screen.languageSheet(), nullptr);
    EXPECT_EQ(container().read(localeProvider).value(), u"en"_s);
    EXPECT_EQ(stored(u"app_locale"_s).toString(), u"en"_s);
    EXPECT_EQ(screen.languageChip()->text(), u"🇬🇧 EN"_s);
    EXPECT_EQ(screen.skipButton()->text(), u"Skip"_s);
    EXPECT_EQ(screen.currentPage(), 1);
    const QList<SlideView::TitleRun> runs = screen.slideView(1)->titleRuns();
    EXPECT_EQ(runs, (QList<SlideView::TitleRun>{{u"Military-grade "_s, palette::text},
                                                 {u"Matrix E2EE"_s, palette::green},
                                                 {u" Security"_s, palette::text}}));
}

TEST_F(OnboardingScreenTest, LanguageSheetMarksNoRowForAnotherLanguageAndClosesOutside)
{
    setLocale(u"fr"_s);
    OnboardingScreen& screen = open();
    click(screen.languageChip());
    LanguageSheet* sheet = screen.languageSheet();
    ASSERT_NE(sheet, nullptr);
    for (const LanguageSheetRow* row : sheet->rows())
        EXPECT_FALSE(row->isCurrent()) << row->code().toStdString();
    EXPECT_EQ(sheet->panelGeometry().bottom(), sheet->rect().bottom());

    QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(10, 10));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(screen.languageSheet(), nullptr);
    EXPECT_EQ(container().read(localeProvider).value(), u"fr"_s);
}

TEST_F(OnboardingScreenTest, LanguageSheetWorksFromTheKeyboard)
{
    OnboardingScreen& screen = open();
    screen.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&screen));
    screen.languageChip()->setFocus();
    QTest::keyClick(screen.languageChip(), Qt::Key_Space);
    LanguageSheet* sheet = screen.languageSheet();
    ASSERT_NE(sheet, nullptr);
    // Tab walks the rows and wraps from the last to the first; Shift+Tab goes back.
    QStringList visited;
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        auto* row = qobject_cast<LanguageSheetRow*>(QApplication::focusWidget());
        ASSERT_NE(row, nullptr);
        visited.append(row->code());
    }
    EXPECT_EQ(visited, (QStringList{u"vi"_s, u"en"_s, u"zh"_s, u"km"_s, u"vi"_s}));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QCoreApplication::processEvents();
    EXPECT_EQ(container().read(localeProvider).value(), u"zh"_s);
    EXPECT_EQ(screen.skipButton()->text(), u"跳过"_s);
}

struct LinkCase
{
    const char* website;
    bool canLaunch;
    bool badgeShown;
    bool launched;
};

class CompanyLink : public OnboardingScreenTest, public ::testing::WithParamInterface<LinkCase>
{};

TEST_P(CompanyLink, OpensTheWebSiteOnlyWhenTheSystemTakesIt)
{
    OnboardingCompany company = kCompany;
    company.website = QUrl(QString::fromUtf8(GetParam().website));
    launcher_->answer = GetParam().canLaunch;
    OnboardingScreen& screen = open(company);
    screen.pager()->jumpToPage(3);
    QCoreApplication::processEvents();
    ASSERT_NE(screen.linkBadge(), nullptr);
    EXPECT_EQ(screen.linkBadge()->isVisible(), GetParam().badgeShown);
    if (GetParam().badgeShown) {
        EXPECT_EQ(screen.linkBadge()->host(), u"www.example.com"_s);
        click(screen.linkBadge());
        EXPECT_EQ(launcher_->asked, QList<QUrl>{company.website});
    }
    EXPECT_EQ(launcher_->launched.size(), GetParam().launched ? 1 : 0);
    EXPECT_EQ(router_->location(), u"/onboarding"_s);
}

INSTANTIATE_TEST_SUITE_P(Table, CompanyLink,
                         ::testing::Values(LinkCase{"https://www.example.com/", true, true, true},
                                           LinkCase{"https://www.example.com/", false, true, false},
                                           LinkCase{"http://www.example.com/", true, false, false},
                                           LinkCase{"", true, false, false}));

TEST_F(OnboardingScreenTest, NarrowWindowKeepsEverythingInside)
{
    OnboardingScreen& screen = open(kCompany, QSize(360, 640));
    EXPECT_LE(screen.content()->geometry().right(), screen.width());
    EXPECT_TRUE(screen.mainButton()->isVisible());
    EXPECT_LE(screen.mainButton()->mapTo(&screen, QPoint(0, screen.mainButton()->height())).y(), screen.height());
    EXPECT_LE(screen.skipButton()->mapTo(&screen, QPoint(screen.skipButton()->width(), 0)).x(), screen.width());
}

// The screen keeps its own dark look whatever the app theme, also when the theme changes while it is shown.
// Saves screenshots for a person to look at.
TEST_F(OnboardingScreenTest, KeepsItsDarkLookInEitherThemeAndScreenshots)
{
    OnboardingScreen& screen = open();
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark, ThemeMode::light}) {
        container().read(themeModeProvider).setThemeMode(mode);
        QCoreApplication::processEvents();
        const QString theme = mode == ThemeMode::light ? u"light"_s : u"dark"_s;
        setLocale(u"vi"_s);
        screen.pager()->jumpToPage(0);
        QTest::qWait(PageDots::kAnimationMs + 100);
        const QImage shot = screen.grab().toImage();
        EXPECT_LT(shot.pixelColor(screen.width() - 3, screen.height() / 2).lightnessF(), 0.3) << theme.toStdString();
        // The lower part of the slide is see-through: the backdrop shows below the chips.
        SlideView* slide = screen.slideView(0);
        const QPoint below = slide->mapTo(&screen, QPoint(8, slide->height() - 8));
        EXPECT_LT(shot.pixelColor(below).lightnessF(), 0.3) << theme.toStdString();
        EXPECT_GT(screen.productLabel()->palette().color(QPalette::WindowText).lightnessF(), 0.9) << theme.toStdString();
        screenshot(screen, u"onboarding-%1-slide1-vi"_s.arg(theme));

        setLocale(u"en"_s);
        screen.pager()->jumpToPage(1);
        QTest::qWait(PageDots::kAnimationMs + 100);
        screenshot(screen, u"onboarding-%1-slide2-en"_s.arg(theme));
        screen.pager()->jumpToPage(3);
        QTest::qWait(PageDots::kAnimationMs + 100);
        screenshot(screen, u"onboarding-%1-slide4-en"_s.arg(theme));
        click(screen.languageChip());
        ASSERT_NE(screen.languageSheet(), nullptr);
        screenshot(screen, u"onboarding-%1-language-sheet"_s.arg(theme));
        screen.languageSheet()->dismiss();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    setLocale(u"vi"_s);
    screen.resize(380, 700);
    screen.pager()->jumpToPage(0);
    QTest::qWait(PageDots::kAnimationMs + 100);
    screenshot(screen, u"onboarding-narrow"_s);
}

} // namespace
} // namespace zv
