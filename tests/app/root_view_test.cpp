#include "app/feature_screens.h"
#include "app/root_view.h"
#include "app/route_pages.h"
#include "app/router_view.h"
#include "app_test_support.h"
#include "core/theme/app_assets.h"
#include "core/theme/app_fonts.h"
#include "core/theme/theme_controller.h"
#include "core/theme/theme_providers.h"
#include "features/discover/global_search_screen.h"
#include "shared/widgets/language_sheet.h"
#include "features/sample_media/sample_media_screens.h"
#include "features/onboarding/screens/onboarding_screen.h"
#include "features/settings/widgets/settings_components.h"
#include "features/settings/widgets/theme_store_widgets.h"
#include "features/settings/screens/appearance_settings_screen.h"
#include "features/settings/screens/theme_store_screen.h"
#include "shared/widgets/vanu_button.h"
#include "shared/widgets/vanu_toast.h"
#include "tests/support/build_paths.h"

#include <QDir>

#include <functional>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

// The root view over the real screens of the features built so far, in the theme in force.
class RootViewTest : public test::AppShellTest
{
protected:
    void SetUp() override
    {
        test::AppShellTest::SetUp();
        AppAssets::setBaseDir(zv::test::inBuildTree(QStringLiteral(ZV_TEST_ASSET_BASE_DIR)));
        AppFonts::loadBundledFonts();
        theme_ = std::make_unique<ThemeController>(providers());
        registerFeatureScreens(screens_);
    }

    void TearDown() override
    {
        root_.reset();
        router_.reset();
        theme_.reset();
        test::AppShellTest::TearDown();
    }

    RootView& open(const QString& location)
    {
        AppRouter& router = makeRouter();
        root_ = std::make_unique<RootView>(providers(), router);
        root_->resize(1000, 760);
        root_->show();
        router.router().go(location);
        settle();
        return *root_;
    }

    static void settle()
    {
        // Pages that left the stack go on the next turn of the event loop.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    QWidget* page() const { return root_->routerView()->currentPage(); }

    void pressEscape()
    {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : page();
        QTest::keyClick(target, Qt::Key_Escape);
        settle();
    }

    void setMode(ThemeMode mode)
    {
        providers().read(themeModeProvider).setThemeMode(mode);
        settle();
    }

    void screenshot(const QString& name)
    {
        QDir().mkpath(zv::test::inBuildTree(QStringLiteral(ZV_TEST_SCREENSHOT_DIR)));
        const QString path = zv::test::inBuildTree(QStringLiteral(ZV_TEST_SCREENSHOT_DIR)) + u"/app-"_s + name + u".png"_s;
        EXPECT_TRUE(root_->grab().save(path)) << path.toStdString();
    }

    std::unique_ptr<ThemeController> theme_;
    std::unique_ptr<RootView> root_;
};

TEST_F(RootViewTest, OpensTheAppearanceScreenThroughTheRouterAndComesBackWithEscape)
{
    setOnboardingSeen(true);
    session_.set(MatrixServiceState::syncing, true);
    open(u"/settings/appearance"_s);

    auto* appearance = qobject_cast<AppearanceSettingsScreen*>(page());
    ASSERT_NE(appearance, nullptr);
    EXPECT_EQ(appearance->appBar()->titleLabel()->text(), u"Giao diện & Font chữ"_s);
    EXPECT_EQ(appearance->seeAllButton()->text(), u"Xem tất cả"_s);

    QTest::mouseClick(appearance->seeAllButton(), Qt::LeftButton);
    settle();
    auto* store = qobject_cast<ThemeStoreScreen*>(page());
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->appBar()->titleLabel()->text(), u"Kho giao diện"_s);
    EXPECT_EQ(location(), u"/settings/theme-store"_s);

    // Escape takes the store away and shows the very page that opened it.
    pressEscape();
    EXPECT_EQ(page(), appearance);
    EXPECT_EQ(location(), u"/settings/appearance"_s);
    // On the first page there is nothing to go back to.
    pressEscape();
    EXPECT_EQ(page(), appearance);
    EXPECT_EQ(root_->routerView()->count(), 1);
}

TEST_F(RootViewTest, SearchFilterAndSampleMediaLocationsShowTheirScreens)
{
    setOnboardingSeen(true);
    session_.set(MatrixServiceState::syncing, true);
    const struct {
        QString location;
        std::function<bool(QWidget*)> isExpected;
    } cases[] = {
        {u"/global-search"_s, [](QWidget* w) { return dynamic_cast<GlobalSearchScreen*>(w) != nullptr; }},
        {u"/filter"_s, [](QWidget* w) { return dynamic_cast<FilterScreen*>(w) != nullptr; }},
        {u"/media/view"_s, [](QWidget* w) { return dynamic_cast<MediaViewerScreen*>(w) != nullptr; }},
        {u"/media/share"_s, [](QWidget* w) { return dynamic_cast<MediaShareScreen*>(w) != nullptr; }},
        {u"/link-preview?url=https%3A%2F%2Fexample.org%2Fa"_s,
         [](QWidget* w) { return dynamic_cast<LinkPreviewScreen*>(w) != nullptr; }},
    };
    for (const auto& c : cases) {
        root_.reset(); // the view goes before the router it shows
        open(c.location);
        EXPECT_TRUE(c.isExpected(page())) << c.location.toStdString() << " shows "
                                          << (page() ? page()->metaObject()->className() : "nothing");
    }
}

TEST_F(RootViewTest, FirstRunSignedOutShowsOnboarding)
{
    session_.set(MatrixServiceState::loggedOut, false);
    open(u"/"_s);
    EXPECT_EQ(location(), u"/onboarding"_s);
    EXPECT_NE(qobject_cast<onboarding::OnboardingScreen*>(page()), nullptr);
}

TEST_F(RootViewTest, RefusedTokenLinkShowsANotice)
{
    setOnboardingSeen(true);
    session_.set(MatrixServiceState::loggedOut, false);
    open(u"/chat?loginToken=secret"_s);
    EXPECT_EQ(location(), u"/login"_s);
    EXPECT_EQ(VanuToast::shownLines().join(u' '), refusedLoginLinkText(nullptr));
}

TEST_F(RootViewTest, CallbackNoticeLeadsBackToSignIn)
{
    setOnboardingSeen(true);
    session_.set(MatrixServiceState::loggedOut, false);
    signOns_.begin(u"https://sso.home.example"_s);
    open(u"/login/sso-callback?loginToken=secret&state=guessed"_s);

    auto* notice = qobject_cast<LoginLinkNoticePage*>(page());
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->title()->text(), u"Liên kết đăng nhập không hợp lệ"_s);
    setMode(ThemeMode::dark);
    screenshot(u"login-link-notice-dark"_s);

    QTest::mouseClick(notice->backButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(location(), u"/login"_s);
    // The sign-in screen of the sign-in feature, or the router's own page where that feature is not built.
    ASSERT_NE(page(), nullptr);
    EXPECT_EQ(qobject_cast<LoginLinkNoticePage*>(page()), nullptr);
    if (auto* missing = qobject_cast<PageNotFoundPage*>(page())) {
        EXPECT_EQ(missing->message()->text(), u"Page not found: /login"_s);
    }
}

TEST_F(RootViewTest, ScreenshotsInBothThemes)
{
    setOnboardingSeen(true);
    session_.set(MatrixServiceState::syncing, true);
    open(u"/does-not-exist?from=link&x=%3Cb%3E"_s);
    auto* missing = qobject_cast<PageNotFoundPage*>(page());
    ASSERT_NE(missing, nullptr);
    // Outside text stays text.
    EXPECT_EQ(missing->message()->text(), u"Page not found: /does-not-exist?from=link&x=%3Cb%3E"_s);
    for (const auto& [mode, name] : {std::pair{ThemeMode::light, u"light"_s}, std::pair{ThemeMode::dark, u"dark"_s}}) {
        setMode(mode);
        screenshot(u"page-not-found-"_s + name);
    }

    router_->router().go(u"/settings/appearance"_s);
    settle();
    ASSERT_NE(qobject_cast<AppearanceSettingsScreen*>(page()), nullptr);
    for (const auto& [mode, name] : {std::pair{ThemeMode::light, u"light"_s}, std::pair{ThemeMode::dark, u"dark"_s}}) {
        setMode(mode);
        screenshot(u"appearance-"_s + name);
    }
}

} // namespace
} // namespace zv
