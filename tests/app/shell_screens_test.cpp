// The signed-in shell as the application mounts it: the real screens of the shell's features opened through
// the router, in wide and narrow windows, over a Matrix service that has no account (no homeserver here).
#include "app/feature_screens.h"
#include "app/root_view.h"
#include "app/route_pages.h"
#include "app/router_view.h"
#include "app/security_sessions_binding.h"
#include "features/ai_assistant/ai_assistant_screen.h"
#include "features/calls/call_history_screen.h"
#include "app/shell_screens.h"
#include "features/social/screens/feed_screen.h"
#include "features/workspace_rail/rail_buttons.h"
#include "features/workspace_rail/web_navigation_rail.h"
#include "app/shell_services.h"
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "app_test_support.h"
#include "core/matrix/session/matrix_service.h"
#include "core/theme/app_assets.h"
#include "core/theme/app_fonts.h"
#include "core/theme/theme_controller.h"
#include "core/theme/theme_providers.h"
#include "features/discover/discover_screen.h"
#include "features/discover/global_search_screen.h"
#include "features/navigation/vanu_bottom_nav.h"
#include "features/room_list/chat_list_screen.h"
#include "features/workspace_rooms/web_room_list_model.h"
#include "features/workspace_rooms/web_room_list_pane.h"
#include "features/office/office_screen.h"
#include "app/social_wall_screens.h"
#include "app/workspace_rooms_wiring.h"
#include "features/social/notifications/social_notifications_screen.h"
#include "features/social/screens/feed_screen.h"
#include "features/social/walls/group_social_feed_screen.h"
#include "features/onboarding/screens/onboarding_screen.h"
#include "shared/widgets/language_sheet.h"
#include "features/chat_room/chat_detail_screen.h"
#include "features/personal_cloud/my_cloud_screen.h"
#include "features/settings/screens/appearance_settings_screen.h"
#include "features/settings/screens/theme_store_screen.h"
#include "features/settings/widgets/theme_store_widgets.h"
#include "core/matrix/providers/e2ee_notifier.h"
#include "features/security_sessions/device_verification_screen.h"
#include "features/security_verification/screens/device_verification_emoji_screen.h"
#include "features/security_sessions/session_management_screen.h"
#include "features/settings_dashboard/security_links_page.h"
#include "features/settings_dashboard/web_settings_dashboard.h"
#include "features/shortcuts/widgets/keyboard_shortcuts_help_dialog.h"
#include "features/shortcuts/widgets/keyboard_shortcuts_view.h"
#include "shared/widgets/scaffold/web_desktop_scaffold.h"
#include "shared/widgets/scaffold/web_persistent_rail_wrapper.h"
#include "shared/widgets/scaffold/web_workspace_controller.h"
#include "shared/widgets/vanu_app_bar.h"
#include "shared/widgets/widget_theme.h"
#include "core/theme/app_colors.h"
#include "tests/support/first_visible.h"
#include "tests/support/wait_until.h"
#include "tests/support/build_paths.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

// Every text the labels under `root` show, visible or not.
QStringList labelTexts(const QWidget* root)
{
    QStringList texts;
    for (const QLabel* label : root->findChildren<QLabel*>())
        texts.append(label->text());
    return texts;
}

class ShellScreensTest : public test::AppShellTest
{
protected:
    void SetUp() override
    {
        test::AppShellTest::SetUp();
        AppAssets::setBaseDir(zv::test::inBuildTree(QStringLiteral(ZV_TEST_ASSET_BASE_DIR)));
        AppFonts::loadBundledFonts();
        theme_ = std::make_unique<ThemeController>(providers());
        registerFeatureScreens(screens_);
        roomService_ = std::make_unique<MatrixRoomServiceImpl>(matrix_);
        shell_ = std::make_unique<ShellServices>(matrix_, *roomService_);
        registerShellScreens(screens_, *shell_);
        registerSecuritySessionScreens(screens_, matrix_);
        setOnboardingSeen(true);
        session_.set(MatrixServiceState::syncing, true);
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

    RootView& open(const QString& location, QSize size = {1100, 760})
    {
        if (!root_) {
            AppRouter& router = makeRouter();
            root_ = std::make_unique<RootView>(providers(), router);
            root_->resize(size);
            root_->show();
        }
        router_->router().go(location);
        settle();
        return *root_;
    }

    static void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    QWidget* page() const { return root_->routerView()->currentPage(); }

    template <class T>
    T* shown() const
    {
        return test::firstVisible<T>(*root_);
    }

    void setMode(ThemeMode mode)
    {
        providers().read(themeModeProvider).setThemeMode(mode);
        settle();
    }

    // Both themes of what the root view shows now, under the build's screen folder.
    void shootBothThemes(const QString& name)
    {
        for (const auto& [mode, suffix] :
             {std::pair{ThemeMode::dark, u"dark"_s}, std::pair{ThemeMode::light, u"light"_s}}) {
            setMode(mode);
            QDir().mkpath(zv::test::inBuildTree(QStringLiteral(ZV_TEST_SCREENSHOT_DIR)));
            const QString path = zv::test::inBuildTree(QStringLiteral(ZV_TEST_SCREENSHOT_DIR)) + u'/' + name + u'-' + suffix + u".png"_s;
            EXPECT_TRUE(root_->grab().save(path)) << path.toStdString();
        }
    }

    // Both themes of the screen at `location`, built afresh in each (the screens that do not follow a theme
    // switched while they are open are judged as a user opening them sees them).
    void shootLocationBothThemes(const QString& name, const QString& location)
    {
        for (const auto& [mode, suffix] :
             {std::pair{ThemeMode::dark, u"dark"_s}, std::pair{ThemeMode::light, u"light"_s}}) {
            setMode(mode);
            router_->router().go(u"/page-left-for-a-moment"_s);
            settle();
            router_->router().go(location);
            settle();
            QDir().mkpath(zv::test::inBuildTree(QStringLiteral(ZV_TEST_SCREENSHOT_DIR)));
            const QString path = zv::test::inBuildTree(QStringLiteral(ZV_TEST_SCREENSHOT_DIR)) + u'/' + name + u'-' + suffix + u".png"_s;
            EXPECT_TRUE(root_->grab().save(path)) << path.toStdString();
        }
    }

    void clickRail(WebNavSection section)
    {
        auto* rail = shown<WebNavigationRail>();
        ASSERT_NE(rail, nullptr);
        RailItemButton* button = rail->itemFor(section);
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        settle();
    }

    MatrixService matrix_{MatrixService::Dependencies{}};
    std::unique_ptr<ThemeController> theme_;
    std::unique_ptr<MatrixRoomServiceImpl> roomService_;
    std::unique_ptr<ShellServices> shell_;
    std::unique_ptr<RootView> root_;
};

TEST_F(ShellScreensTest, WideHomeShowsTheRailAndTheEmptyWorkspace)
{
    open(u"/"_s);
    auto* main = qobject_cast<MainShellPage*>(page());
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(main->showsWide());
    auto* scaffold = shown<WebDesktopScaffold>();
    ASSERT_NE(scaffold, nullptr);
    EXPECT_TRUE(scaffold->showsChatWorkspace());
    EXPECT_TRUE(labelTexts(scaffold->placeholder()).contains(u"Chọn một cuộc trò chuyện để bắt đầu"_s));
    auto* rail = shown<WebNavigationRail>();
    ASSERT_NE(rail, nullptr);
    EXPECT_TRUE(rail->itemFor(WebNavSection::allChats)->isSelectedLook());
    EXPECT_EQ(rail->itemFor(WebNavSection::settings)->toolTip(), u"Cài đặt hệ thống"_s);
    // No company domain in this build: no office entry.
    EXPECT_FALSE(rail->officeButton()->isVisible());
    shootBothThemes(u"main-shell-wide"_s);
}

// The call history has no other way in: the rail offers it among its lower entries, and it shows the room picker.
TEST_F(ShellScreensTest, RailCallHistoryEntryOpensTheCallHistory)
{
    open(u"/"_s);
    auto* rail = shown<WebNavigationRail>();
    ASSERT_NE(rail, nullptr);
    ASSERT_TRUE(rail->callHistoryButton()->isVisible());
    EXPECT_EQ(rail->callHistoryButton()->toolTip(), u"Lịch sử cuộc gọi"_s);
    QTest::mouseClick(rail->callHistoryButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(location(), u"/calls/history"_s);
    EXPECT_NE(shown<CallHistoryScreen>(), nullptr);
}

// The application mounts the root view into the host's window before anything is shown: the first page is
// built for that window, a wide one builds the wide form alone.
TEST_F(ShellScreensTest, FirstPageIsBuiltForTheWindowItIsMountedIn)
{
    QWidget window;
    window.resize(1100, 760);
    auto* root = new RootView(providers(), makeRouter(), applicationWrappers(), &window);
    auto* main = qobject_cast<MainShellPage*>(root->routerView()->currentPage());
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(main->showsWide());
    EXPECT_NE(main->wideForm(), nullptr);
    EXPECT_EQ(main->narrowForm(), nullptr);
}

// The start-up benchmark reads when the shell's first frame went out: the first page writes the monotonic clock
// once, and a page built later leaves the mark alone.
TEST_F(ShellScreensTest, FirstFrameOfTheShellLeavesTheBenchmarkMarkOnce)
{
    QTemporaryDir folder;
    const QString mark = folder.filePath(u"painted"_s);
    qputenv("ZV_SHELL_PAINT_MARK", QFile::encodeName(mark));
    const auto before = std::chrono::steady_clock::now().time_since_epoch();
    open(u"/"_s);
    const auto readMark = [&mark] {
        QFile file(mark);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const bool written = test::waitUntil([&] { return !readMark().isEmpty(); }, std::chrono::seconds(10));
    const auto after = std::chrono::steady_clock::now().time_since_epoch();
    ASSERT_TRUE(written);
    const QByteArray first = readMark();
    bool number = false;
    const qint64 nanoseconds = first.toLongLong(&number);
    EXPECT_TRUE(number) << first.constData();
    EXPECT_GE(nanoseconds, std::chrono::nanoseconds(before).count());
    EXPECT_LE(nanoseconds, std::chrono::nanoseconds(after).count());

    open(u"/settings"_s);
    open(u"/"_s);
    ASSERT_NE(qobject_cast<MainShellPage*>(page()), nullptr);
    root_->repaint();
    settle();
    qunsetenv("ZV_SHELL_PAINT_MARK");
    EXPECT_EQ(readMark(), first);
}

TEST_F(ShellScreensTest, RailSectionsOpenTheirScreensAndSettingsShowsTheDashboard)
{
    open(u"/"_s);
    clickRail(WebNavSection::discover);
    auto* discover = shown<DiscoverScreen>();
    ASSERT_NE(discover, nullptr);
    EXPECT_EQ(discover->headerTitle()->text(), u"Khám phá"_s);
    // The bottom bar gives way to the rail in a wide window.
    EXPECT_FALSE(discover->bottomNav()->isVisible() && discover->bottomNav()->height() > 0);

    // The feed section shows the feed.
    clickRail(WebNavSection::feed);
    EXPECT_NE(shown<FeedScreen>(), nullptr);
    EXPECT_EQ(shown<PageNotFoundPage>(), nullptr);

    // The assistant is the AI section's content.
    clickRail(WebNavSection::aiAssistant);
    EXPECT_NE(shown<AIAssistantScreen>(), nullptr);
    EXPECT_EQ(shown<PageNotFoundPage>(), nullptr);

    clickRail(WebNavSection::settings);
    auto* dashboard = shown<WebSettingsDashboard>();
    ASSERT_NE(dashboard, nullptr);
    EXPECT_TRUE(labelTexts(dashboard).contains(u"Cài đặt hệ thống"_s));
    EXPECT_EQ(dashboard->visibleTitles().size(), 19);
    // The profile page of the profile feature, not in this build.
    ASSERT_NE(qobject_cast<PageNotFoundPage*>(dashboard->page()), nullptr);
    EXPECT_EQ(qobject_cast<PageNotFoundPage*>(dashboard->page())->message()->text(),
              u"Page not found: /settings/profile"_s);

    struct PageCase {
        QString title;
        std::function<bool(QWidget*)> isExpected;
    };
    const QList<PageCase> pages{
        {u"Giao diện & Font chữ"_s, [](QWidget* p) { return qobject_cast<AppearanceSettingsScreen*>(p) != nullptr; }},
        {u"Kho giao diện (Themes)"_s, [](QWidget* p) { return qobject_cast<ThemeStoreScreen*>(p) != nullptr; }},
        {u"Phím tắt bàn phím"_s,
         [](QWidget* p) {
             auto* view = qobject_cast<shortcuts::KeyboardShortcutsView*>(p);
             return view && view->title()->text() == u"Bộ phím tắt Doanh nghiệp"_s && !view->closeButton();
         }},
        {u"Ngôn ngữ (Language)"_s,
         [](QWidget* p) {
             auto* missing = qobject_cast<PageNotFoundPage*>(p);
             return missing && missing->message()->text() == u"Page not found: /settings/language"_s;
         }},
    };
    for (const PageCase& pageCase : pages) {
        SettingsMenuItem* item = nullptr;
        for (SettingsMenuItem* candidate : dashboard->items()) {
            if (candidate->entry().title == pageCase.title)
                item = candidate;
        }
        ASSERT_NE(item, nullptr) << pageCase.title.toStdString();
        QTest::mouseClick(item, Qt::LeftButton);
        settle();
        EXPECT_TRUE(pageCase.isExpected(dashboard->page())) << pageCase.title.toStdString();
        if (pageCase.title == u"Giao diện & Font chữ"_s)
            shootBothThemes(u"settings-appearance"_s);
        if (pageCase.title == u"Kho giao diện (Themes)"_s)
            shootBothThemes(u"settings-theme-store"_s);
    }
}

TEST_F(ShellScreensTest, SecurityPagesListTheSecurityScreensAndEachRowOpensItsRoute)
{
    const QStringList routes{u"/recovery-key-restore"_s, u"/device-verification"_s, u"/e2ee-setup"_s,
        u"/sessions"_s, u"/security/recovery-key-display"_s, u"/security/cross-signing"_s,
        u"/security/verify-qr"_s, u"/blocked-users"_s};
    const QStringList titles{u"Khôi phục tin nhắn mã hóa (Recovery Key)"_s,
        u"Xác thực thiết bị chéo (Emoji SAS)"_s, u"Thiết lập sao lưu bảo mật E2EE"_s, u"Quản lý phiên đăng nhập"_s,
        u"Recovery Key"_s, u"Secure Account Setup"_s, u"Xác minh thiết bị qua QR"_s, u"Người dùng đã chặn"_s};
    // Opens the settings page of a menu entry and gives what it shows.
    auto openEntry = [this](const QString& title) -> QWidget* {
        open(u"/"_s);
        clickRail(WebNavSection::settings);
        auto* dashboard = shown<WebSettingsDashboard>();
        if (!dashboard)
            return nullptr;
        for (SettingsMenuItem* item : dashboard->items()) {
            if (item->entry().title == title)
                QTest::mouseClick(item, Qt::LeftButton);
        }
        settle();
        return dashboard->page();
    };

    for (const QString& entry : {u"Mã hóa E2EE & Khóa bảo mật"_s, u"Sao lưu & Khôi phục"_s}) {
        auto* page = qobject_cast<SecurityLinksPage*>(openEntry(entry));
        ASSERT_NE(page, nullptr) << entry.toStdString();
        EXPECT_TRUE(labelTexts(page).contains(entry));
        QStringList shownTitles;
        for (const SecurityLink& link : securityLinks())
            shownTitles << link.title;
        EXPECT_EQ(shownTitles, titles);
        ASSERT_EQ(page->rows().size(), routes.size());
        for (int i = 0; i < static_cast<int>(routes.size()); ++i) {
            auto* again = qobject_cast<SecurityLinksPage*>(openEntry(entry));
            ASSERT_NE(again, nullptr);
            QTest::mouseClick(again->rows().at(i), Qt::LeftButton);
            settle();
            EXPECT_EQ(location(), routes.at(i)) << entry.toStdString();
        }
    }

    // Without an account the session page says so instead of loading forever.
    auto* sessions = qobject_cast<SessionManagementScreen*>(openEntry(u"Thiết bị & Phiên đăng nhập"_s));
    ASSERT_NE(sessions, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return !sessions->isLoading(); }));
    EXPECT_FALSE(sessions->appBar()->canGoBack());
    shootBothThemes(u"settings-sessions-page"_s);
    open(u"/devices"_s);
    auto* pushed = shown<SessionManagementScreen>();
    ASSERT_NE(pushed, nullptr);
    EXPECT_TRUE(pushed->appBar()->canGoBack());

    // The device picker over the encryption state holder: without an account it says so.
    open(u"/device-verification"_s);
    auto* picker = shown<DeviceVerificationScreen>();
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return !picker->isLoading(); }));
    EXPECT_EQ(picker->loadError().value_or(QString()).toStdString(),
        "Không thể tải danh sách thiết bị: MatrixServiceError: Matrix client not initialized");
    openEntry(u"Mã hóa E2EE & Khóa bảo mật"_s);
    shootBothThemes(u"settings-security-links"_s);
}

TEST_F(ShellScreensTest, VerifyingADeviceByItsRouteStartsThroughTheAccountsEncryptionState)
{
    // What a session card and the new-device alert open; without an account the start fails there, the
    // holder keeps why and the screen offers another try.
    open(u"/verify-device/DEV1"_s);
    auto* screen = shown<DeviceVerificationEmojiScreen>();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return screen->viewName() == u"failure"_s; })) << screen->viewName().toStdString();
    EXPECT_EQ(screen->viewText(), u"Không thể bắt đầu xác minh. Vui lòng thử lại."_s);
    const E2EEState& state = providers().read(e2eeProvider).value();
    EXPECT_EQ(state.error.value_or(QString()).toStdString(), "MatrixServiceError: Matrix client not initialized");
    EXPECT_FALSE(state.isLoading);
    shootLocationBothThemes(u"verify-device-start-failed"_s, u"/verify-device/DEV1"_s);
}

TEST_F(ShellScreensTest, SettingsShortcutOpensTheDashboardOnTheLastPage)
{
    open(u"/"_s);
    auto* scaffold = shown<WebDesktopScaffold>();
    ASSERT_NE(scaffold, nullptr);
    scaffold->setFocus();
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : scaffold, Qt::Key_Comma,
                    Qt::ControlModifier);
    settle();
    EXPECT_EQ(scaffold->controller().activeSection(), WebNavSection::settings);
    auto* dashboard = shown<WebSettingsDashboard>();
    ASSERT_NE(dashboard, nullptr);
    shootBothThemes(u"settings-dashboard"_s);

    // The help lists the shortcuts with the keys of this system.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : scaffold, Qt::Key_Slash,
                    Qt::ControlModifier | Qt::ShiftModifier);
    settle();
    auto* help = root_->window()->findChild<shortcuts::KeyboardShortcutsHelpDialog*>();
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->view()->rowLabels().size(), 15);
    shootBothThemes(u"shortcuts-help"_s);
    help->dismiss();
}

TEST_F(ShellScreensTest, NarrowHomeShowsTheBottomBarWhoseTabsRoute)
{
    open(u"/"_s, {500, 900});
    auto* main = qobject_cast<MainShellPage*>(page());
    ASSERT_NE(main, nullptr);
    EXPECT_FALSE(main->showsWide());
    EXPECT_EQ(shown<WebDesktopScaffold>(), nullptr);
    auto* bar = shown<VanuBottomNav>();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->currentIndex(), 0);
    EXPECT_EQ(bar->labelOf(0), u"Tin nhắn"_s);
    EXPECT_EQ(bar->labelOf(3), u"Khám phá"_s);
    shootLocationBothThemes(u"main-shell-narrow"_s, u"/"_s);
    bar = shown<VanuBottomNav>();
    ASSERT_NE(bar, nullptr);

    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(3).center());
    settle();
    EXPECT_EQ(location(), u"/discover"_s);
    // The rail wrapper adds no rail in a narrow window.
    auto* wrapper = qobject_cast<WebPersistentRailWrapper*>(page());
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(wrapper->rail(), nullptr);
    auto* discover = qobject_cast<DiscoverScreen*>(wrapper->screen());
    ASSERT_NE(discover, nullptr);
    EXPECT_EQ(discover->bottomNav()->currentIndex(), DiscoverScreen::kTabIndex);
    shootLocationBothThemes(u"discover-narrow"_s, u"/discover"_s);

    // The feed tab opens the feed, whose own bar has the feed tab current.
    discover = qobject_cast<DiscoverScreen*>(qobject_cast<WebPersistentRailWrapper*>(page())->screen());
    ASSERT_NE(discover, nullptr);
    QTest::mouseClick(discover->bottomNav(), Qt::LeftButton, {}, discover->bottomNav()->tabRect(2).center());
    settle();
    EXPECT_EQ(location(), u"/feed"_s);
    auto* feedWrapper = qobject_cast<WebPersistentRailWrapper*>(page());
    ASSERT_NE(feedWrapper, nullptr);
    auto* feed = qobject_cast<FeedScreen*>(feedWrapper->screen());
    ASSERT_NE(feed, nullptr);
    auto* feedBar = feed->findChild<VanuBottomNav*>();
    ASSERT_NE(feedBar, nullptr);
    EXPECT_EQ(feedBar->currentIndex(), 2);
}

TEST_F(ShellScreensTest, MainPageFollowsTheWindowAcrossTheWideRule)
{
    open(u"/"_s, {500, 900});
    auto* main = qobject_cast<MainShellPage*>(page());
    ASSERT_NE(main, nullptr);
    root_->resize(1100, 760);
    settle();
    EXPECT_TRUE(main->showsWide());
    EXPECT_NE(shown<WebNavigationRail>(), nullptr);
    root_->resize(500, 900);
    settle();
    EXPECT_FALSE(main->showsWide());
    EXPECT_NE(shown<VanuBottomNav>(), nullptr);
}

TEST_F(ShellScreensTest, TheRoomListFollowsTheWideRule)
{
    struct Case
    {
        QSize size;
        bool wide;
    };
    // Wide from 768, or from 600 when wider than tall.
    for (const Case& shape : {Case{{700, 500}, true}, Case{{700, 900}, false}, Case{{768, 900}, true},
                              Case{{767, 900}, false}, Case{{360, 640}, false}}) {
        root_.reset();
        router_.reset();
        open(u"/"_s, shape.size);
        auto* main = qobject_cast<MainShellPage*>(page());
        ASSERT_NE(main, nullptr);
        EXPECT_EQ(main->showsWide(), shape.wide) << shape.size.width() << "x" << shape.size.height();
        EXPECT_EQ(shown<ChatListScreen>() != nullptr, !shape.wide);
        EXPECT_EQ(shown<WebRoomListPane>() != nullptr, shape.wide);
    }
    // The shell's Matrix service has no account here: the room list shows its sync error view.
    shootLocationBothThemes(u"chat-list-shell-sync-error"_s, u"/"_s);
}

TEST_F(ShellScreensTest, WideDiscoverLocationSitsBesideTheRail)
{
    open(u"/discover"_s);
    auto* wrapper = qobject_cast<WebPersistentRailWrapper*>(page());
    ASSERT_NE(wrapper, nullptr);
    auto* rail = qobject_cast<WebNavigationRail*>(wrapper->rail());
    ASSERT_NE(rail, nullptr);
    EXPECT_TRUE(rail->itemFor(WebNavSection::discover)->isSelectedLook());
    auto* discover = qobject_cast<DiscoverScreen*>(wrapper->screen());
    ASSERT_NE(discover, nullptr);
    EXPECT_TRUE(discover->shownTexts().contains(u"Tiện ích"_s));
    shootBothThemes(u"discover-wide"_s);
    // Switched to light while open: the screen was rebuilt in the new colours, texts and all.
    EXPECT_EQ(discover->palette().color(QPalette::Window), AppColors::background(WidgetTheme::of(nullptr)));
    EXPECT_FALSE(WidgetTheme::isDark(discover));
    EXPECT_EQ(discover->headerTitle()->text(), u"Khám phá"_s);

    // Choosing a chat section there returns to the shell.
    QTest::mouseClick(rail->itemFor(WebNavSection::allChats), Qt::LeftButton);
    settle();
    EXPECT_EQ(location(), u"/"_s);
    EXPECT_NE(qobject_cast<MainShellPage*>(page()), nullptr);
}

TEST_F(ShellScreensTest, RoomLocationInAWideWindowShowsTheShellOnThatRoom)
{
    open(u"/chat/%21room%3Ahome.example"_s);
    auto* scaffold = qobject_cast<WebDesktopScaffold*>(page());
    ASSERT_NE(scaffold, nullptr) << page()->metaObject()->className() << " " << location().toStdString();
    EXPECT_EQ(scaffold->controller().selectedRoomId(), std::optional<QString>(u"!room:home.example"_s));
    // The centre pane is the room's conversation screen in its embedded form.
    auto* conversation = qobject_cast<ChatDetailScreen*>(scaffold->conversation());
    ASSERT_NE(conversation, nullptr);
    EXPECT_TRUE(conversation->isEmbedded());
    EXPECT_EQ(conversation->roomId(), u"!room:home.example"_s);
}

TEST_F(ShellScreensTest, CloudWithoutARoomServiceShowsItsErrorView)
{
    open(u"/cloud"_s);
    auto* cloud = qobject_cast<MyCloudScreen*>(page());
    ASSERT_NE(cloud, nullptr);
    settle();
    EXPECT_EQ(cloud->view(), MyCloudScreen::View::error);
    EXPECT_EQ(cloud->appBar()->title(), u"Cloud của tôi"_s);
    EXPECT_TRUE(labelTexts(cloud).contains(u"Không thể khởi tạo Cloud cá nhân"_s));
    EXPECT_EQ(cloud->errorTextLabel()->text(), u"Dịch vụ Matrix chưa sẵn sàng"_s);
    shootLocationBothThemes(u"my-cloud"_s, u"/cloud"_s);
}

TEST_F(ShellScreensTest, SocialActivityAndGroupWallsHaveTheirScreens)
{
    // The route of the activity list shows its screen, and the feed's bell opens it in a narrow window.
    open(u"/notifications/social"_s);
    EXPECT_NE(shown<SocialNotificationsScreen>(), nullptr);
    EXPECT_EQ(shown<PageNotFoundPage>(), nullptr);
    root_->resize(700, 760);
    router_->router().go(u"/feed"_s);
    settle();
    auto* feed = shown<FeedScreen>();
    ASSERT_NE(feed, nullptr);
    ASSERT_NE(feed->searchButton(), nullptr);
    QTest::mouseClick(feed->bellButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(router_->router().location(), u"/notifications/social"_s);
    EXPECT_NE(shown<SocialNotificationsScreen>(), nullptr);

    // A room's wall opened from its chat: a page over the window with the room's arguments.
    openGroupWallFromChat(root_.get(), screens_, providers(), &router_->router(), u"!abc:server"_s,
                          u"Nhóm Dự án"_s, std::nullopt);
    settle();
    auto* wall = shown<GroupSocialFeedScreen>();
    ASSERT_NE(wall, nullptr);
    EXPECT_EQ(wall->arguments().groupId, u"!abc:server"_s);
    EXPECT_TRUE(wall->arguments().openedFromChat);
    EXPECT_EQ(wall->titleText(), u"Dadu vu • Nhóm Dự án"_s);
    // Opened from its chat, the chat button closes the wall.
    wall->chatButton()->click();
    settle();
    EXPECT_EQ(shown<GroupSocialFeedScreen>(), nullptr);

    // The room menu's "Tường nhóm" opens the same page.
    RoomInfo room;
    room.roomId = u"!menu:server"_s;
    room.name = u"Nhóm Menu"_s;
    shellRoomOptionsActions(*shell_, providers(), &screens_, &router_->router()).openGroupWall(root_.get(), room);
    settle();
    ASSERT_NE(shown<GroupSocialFeedScreen>(), nullptr);
    EXPECT_EQ(shown<GroupSocialFeedScreen>()->arguments().groupId, u"!menu:server"_s);
    EXPECT_TRUE(shown<GroupSocialFeedScreen>()->arguments().openedFromChat);
}

TEST_F(ShellScreensTest, OfficeScreenForAnAccountOutsideTheCompany)
{
    open(u"/"_s);
    const platform::router::RouteState state;
    const ScreenContext context{providers(), &router_->router(), state, {}, root_->size()};
    std::unique_ptr<QWidget> screen(screens_.build(u"OfficeScreen"_s, context));
    auto* office = qobject_cast<OfficeScreen*>(screen.get());
    ASSERT_NE(office, nullptr);
    EXPECT_FALSE(office->showsOffice());
    EXPECT_EQ(office->appBar()->title(), u"Văn phòng số Korvo"_s);
    EXPECT_EQ(office->unavailableLabel()->text(), u"Korvo không khả dụng cho tài khoản này"_s);
    // Shown as the mobile entry would push it, over the whole window, and followed across a theme switch.
    screen->setParent(root_.get());
    screen->setGeometry(root_->rect());
    screen->show();
    shootBothThemes(u"office"_s);
    EXPECT_EQ(office->palette().color(QPalette::Window), AppColors::background(WidgetTheme::of(nullptr)));
}

TEST_F(ShellScreensTest, SignedOutScreensAndSearchInBothThemes)
{
    open(u"/global-search"_s);
    ASSERT_NE(page(), nullptr);
    EXPECT_TRUE(labelTexts(page()).contains(u"Kết quả tìm kiếm tất cả"_s));
    shootLocationBothThemes(u"global-search"_s, u"/global-search"_s);

    session_.set(MatrixServiceState::loggedOut, false);
    OnboardingService::resetCacheForTesting();
    router_->router().go(u"/onboarding"_s);
    settle();
    ASSERT_NE(qobject_cast<onboarding::OnboardingScreen*>(page()), nullptr);
    shootLocationBothThemes(u"onboarding"_s, u"/onboarding"_s);
}

} // namespace
} // namespace zv
