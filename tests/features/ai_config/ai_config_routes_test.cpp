// The AI configuration screen as the application reaches it: its two routes and the redirect through the real
// route table, the back arrow, and the settings dashboard's "Trợ lý AI & Tự động hóa" page, where it is embedded
// and a save stays on the page. The store has no keyring here: a failed load does not block the screen.
#include "app/feature_screens.h"
#include "app/root_view.h"
#include "app/router_view.h"
#include "app/shell_screens.h"
#include "app/shell_services.h"
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/session/matrix_service.h"
#include "core/theme/app_assets.h"
#include "core/theme/app_fonts.h"
#include "core/theme/theme_controller.h"
#include "core/theme/theme_providers.h"
#include "features/ai_config/ai_config_screen.h"
#include "features/settings_dashboard/web_settings_dashboard.h"
#include "features/workspace_rail/web_navigation_rail.h"
#include "features/workspace_rail/rail_buttons.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "shared/widgets/vanu_app_bar.h"
#include "tests/support/in_memory_secure_storage.h"
#include "tests/app/app_test_support.h"
#include "tests/support/build_paths.h"
#include "tests/support/first_visible.h"
#include "tests/support/wait_until.h"

#include <QAbstractButton>
#include <QDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

class AIConfigRoutesTest : public test::AppShellTest
{
protected:
    void SetUp() override
    {
        test::AppShellTest::SetUp();
        // The store keeps its keys here in memory: routing, not the keyring, is under test.
        platformRegistry_.registrarFor(platform::names::secureStorage)
            .provide(std::make_shared<test::InMemorySecureStorage>());
        AppAssets::setBaseDir(zv::test::inBuildTree(QStringLiteral(ZV_TEST_ASSET_BASE_DIR)));
        AppFonts::loadBundledFonts();
        theme_ = std::make_unique<ThemeController>(providers());
        registerFeatureScreens(screens_);
        roomService_ = std::make_unique<MatrixRoomServiceImpl>(matrix_);
        shell_ = std::make_unique<ShellServices>(matrix_, *roomService_);
        registerShellScreens(screens_, *shell_);
        setOnboardingSeen(true);
        session_.set(MatrixServiceState::syncing, true);
        root_ = std::make_unique<RootView>(providers(), makeRouter());
        root_->resize(1100, 800);
        root_->show();
    }

    void TearDown() override
    {
        root_.reset();
        router_.reset();
        shell_.reset();
        roomService_.reset();
        theme_.reset();
        test::AppShellTest::TearDown();
    }

    static void settle()
    {
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    AIConfigScreen* shownScreen() const { return test::firstVisible<AIConfigScreen>(*root_); }

    MatrixService matrix_{MatrixService::Dependencies{}};
    std::unique_ptr<ThemeController> theme_;
    std::unique_ptr<MatrixRoomServiceImpl> roomService_;
    std::unique_ptr<ShellServices> shell_;
    std::unique_ptr<RootView> root_;
};

TEST_F(AIConfigRoutesTest, EveryRouteShowsTheScreenAndItsBackArrowReturns)
{
    for (const QString& location : {u"/ai/config"_s, u"/settings/ai-preferences"_s, u"/ai/customize"_s}) {
        router_->router().go(u"/settings"_s);
        settle();
        router_->router().push(location);
        settle();
        AIConfigScreen* screen = shownScreen();
        ASSERT_NE(screen, nullptr) << location.toStdString();
        EXPECT_FALSE(screen->isEmbedded());
        ASSERT_TRUE(test::waitUntil([&] { return shownScreen() && !shownScreen()->isLoading(); }));
        VanuAppBar* bar = shownScreen()->findChild<VanuAppBar*>();
        ASSERT_TRUE(bar->canGoBack());
        QTest::mouseClick(bar->backButton(), Qt::LeftButton);
        settle();
        EXPECT_EQ(router_->router().location(), u"/settings"_s) << location.toStdString();
    }
}

// Without a page to go back to, the back arrow goes to the assistant.
TEST_F(AIConfigRoutesTest, TheBackArrowWithNothingBehindGoesToTheAssistant)
{
    router_->router().go(u"/ai/config"_s);
    settle();
    ASSERT_NE(shownScreen(), nullptr);
    QTest::mouseClick(shownScreen()->findChild<VanuAppBar*>()->backButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(router_->router().location(), u"/ai"_s);
}

// The settings dashboard's AI entry shows the screen in its page, without a back arrow; a save stays there.
TEST_F(AIConfigRoutesTest, TheSettingsDashboardShowsTheScreenEmbeddedAndASaveStaysOnThePage)
{
    router_->router().go(u"/"_s);
    settle();
    auto* rail = test::firstVisible<WebNavigationRail>(*root_);
    ASSERT_NE(rail, nullptr);
    QTest::mouseClick(rail->itemFor(WebNavSection::settings), Qt::LeftButton);
    settle();
    auto* dashboard = test::firstVisible<WebSettingsDashboard>(*root_);
    ASSERT_NE(dashboard, nullptr);
    SettingsMenuItem* entry = nullptr;
    for (SettingsMenuItem* item : dashboard->items()) {
        if (item->entry().title == u"Trợ lý AI & Tự động hóa"_s)
            entry = item;
    }
    ASSERT_NE(entry, nullptr);
    QTest::mouseClick(entry, Qt::LeftButton);
    settle();
    auto* screen = qobject_cast<AIConfigScreen*>(dashboard->page());
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->isEmbedded());
    ASSERT_TRUE(test::waitUntil([&] { return !screen->isLoading(); }));
    EXPECT_FALSE(screen->findChild<VanuAppBar*>()->canGoBack());
    const QString before = router_->router().location();
    auto saving = screen->saveConfig();
    Q_UNUSED(saving);
    ASSERT_TRUE(test::waitUntil([&] {
        SnackBarOverlay* bar = SnackBarOverlay::current(screen);
        return bar && bar->currentText() == u"Đã lưu cấu hình AI (i-Zentrivo AI (Mặc định hệ thống))!"_s;
    }));
    settle();
    EXPECT_EQ(router_->router().location(), before);
    EXPECT_EQ(dashboard->page(), screen);

    QDir().mkpath(zv::test::inBuildTree(QStringLiteral(ZV_TEST_SCREENSHOT_DIR)));
    for (const auto& [mode, suffix] : {std::pair{ThemeMode::dark, u"dark"_s}, std::pair{ThemeMode::light, u"light"_s}}) {
        providers().read(themeModeProvider).setThemeMode(mode);
        settle();
        const QString path = zv::test::inBuildTree(QStringLiteral(ZV_TEST_SCREENSHOT_DIR)) + u"/settings-ai-preferences-"_s
                             + suffix + u".png"_s;
        EXPECT_TRUE(root_->grab().save(path)) << path.toStdString();
    }
}

} // namespace
} // namespace zv
