// The signed-in shell over a real account on the local homeserver: the rooms, counts and user the shell's
// panes and bars read from the Matrix service's client, the key backup question of the sign-out dialog, and
// the shell's return to nobody after signing out.
#include "app/app_router.h"
#include "app/client_room_feed.h"
#include "app/feature_screens.h"
#include "app/matrix_service_session.h"
#include "app/root_view.h"
#include "app/route_pages.h"
#include "app/router_view.h"
#include "app/screen_registry.h"
#include "app/section_rail.h"
#include "app/shell_adapters.h"
#include "app/shell_screens.h"
#include "app/shell_services.h"
#include "core/l10n/onboarding_service.h"
#include "core/matrix/session/pending_sign_ons.h"
#include "core/theme/app_assets.h"
#include "core/theme/app_fonts.h"
#include "core/theme/theme_controller.h"
#include "features/navigation/bottom_nav_badges.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/api/matrix_api.h"
#include "platform/matrix/client/client.h"
#include "platform/router/router.h"
#include "platform/services/preferences_service.h"
#include "platform/state/provider_container.h"
#include "shared/widgets/scaffold/web_desktop_scaffold.h"
#include "shared/widgets/scaffold/web_workspace_controller.h"
#include "tests/core/matrix/session/session_fixture.h"

#include <QDir>
#include <QLabel>
#include <QSignalSpy>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

class ShellOverAccount : public test::MatrixSessionFixture
{
protected:
    void SetUp() override
    {
        test::MatrixSessionFixture::SetUp();
        AppAssets::setBaseDir(QStringLiteral(ZV_TEST_ASSET_BASE_DIR));
        AppFonts::loadBundledFonts();
        auto prefs = registry_.require<platform::PreferencesService>(platform::names::preferences);
        for (const QString& key : prefs->keys())
            prefs->remove(key);
        OnboardingService::resetCacheForTesting();
        theme_ = std::make_unique<ThemeController>(providers_);
    }

    void TearDown() override
    {
        root_.reset();
        router_.reset();
        session_.reset();
        shell_.reset();
        theme_.reset();
        OnboardingService::resetCacheForTesting();
        test::MatrixSessionFixture::TearDown();
    }

    static std::unique_ptr<matrix::Api> apiFor(const test::TestUser& user)
    {
        return std::make_unique<matrix::Api>(std::make_shared<platform::http::HttpClient>(), test::homeserverUrl(),
                                             user.accessToken);
    }

    static QString createRoom(matrix::Client& client, nlohmann::json body)
    {
        const auto answer = test::runTask(client.request("POST", u"/_matrix/client/v3/createRoom"_s, {}, std::move(body)));
        return platform::json::readString(answer, "room_id");
    }

    // The application's shell over `service`, its root view showing "/" in a wide window.
    void mount(MatrixService& service)
    {
        registerFeatureScreens(screens_);
        registerShellScreens(screens_, *shell_);
        session_ = std::make_unique<MatrixServiceSession>(service);
        router_ = std::make_unique<AppRouter>(AppRouter::Dependencies{
            .providers = providers_,
            .screens = screens_,
            .session = *session_,
            .signOns = signOns_,
            .defaultHomeserverUrl = defaultHomeserver_,
        });
        root_ = std::make_unique<RootView>(providers_, *router_, applicationWrappers());
        root_->resize(1100, 760);
        root_->show();
        router_->router().go(u"/"_s);
        QCoreApplication::processEvents();
    }

    void setOnboardingSeen()
    {
        registry_.require<platform::PreferencesService>(platform::names::preferences)
            ->setValue(QString::fromLatin1(OnboardingService::kKey), true);
        OnboardingService::hasSeenOnboarding();
    }

    platform::state::ProviderContainer providers_;
    std::unique_ptr<ThemeController> theme_;
    ScreenRegistry screens_;
    PendingSignOns signOns_;
    std::unique_ptr<ShellServices> shell_;
    std::unique_ptr<MatrixServiceSession> session_;
    std::unique_ptr<AppRouter> router_;
    std::unique_ptr<RootView> root_;
};

TEST_F(ShellOverAccount, ShowsTheAccountsRoomsAndCountsThenNobodyAfterSignOut)
{
    const test::TestUser alice = test::runTask(test::registerUser(u"shell-alice"_s), 60s);
    const test::TestUser bob = test::runTask(test::registerUser(u"shell-bob"_s), 60s);

    MatrixService& service = startService();
    test::runTask(service.initialize(), 60s);
    shell_ = std::make_unique<ShellServices>(service);
    ClientRoomFeed& feed = shell_->rooms();
    EXPECT_FALSE(feed.rooms().has_value());
    QSignalSpy userChanges(&feed, &ClientRoomFeed::userChanged);

    test::runTask(service.loginWithPassword(test::homeserverUrl().toString(), alice.password, alice.localpart), 60s);
    EXPECT_EQ(feed.userId(), std::optional<QString>(alice.userId));
    ASSERT_GE(userChanges.count(), 1);
    EXPECT_EQ(shell_->workspace().currentUserId(), std::optional<QString>(alice.userId));
    EXPECT_EQ(shell_->session().userId(), alice.userId);
    EXPECT_FALSE(shell_->session().homeserverUrl().isEmpty());

    // Alice's own group, and Bob's room to which he invites her.
    const QString own = createRoom(service.client(), {{"name", "Kế hoạch"}, {"preset", "private_chat"}});
    ASSERT_FALSE(own.isEmpty());
    auto bobApi = apiFor(bob);
    const auto invited = test::runTask(bobApi->request(
        "POST", matrix::Api::clientPath({u"createRoom"_s}), {},
        nlohmann::json{{"name", "Bob's room"}, {"invite", nlohmann::json::array({alice.userId.toStdString()})}}));
    const QString invitedRoom = platform::json::readString(invited, "room_id");
    ASSERT_FALSE(invitedRoom.isEmpty());

    const auto holdsBoth = [&] {
        int found = 0;
        for (const WorkspaceRoom& room : shell_->workspace().rooms())
            found += room.id == own || room.id == invitedRoom;
        return found == 2;
    };
    ASSERT_TRUE(test::waitUntil(holdsBoth, 60s));

    const BottomNavBadges badges =
        countBottomNavBadges(shell_->bottomNav().streamedRooms(), shell_->bottomNav().roomList(), shell_->bottomNav().feed());
    EXPECT_EQ(badges.invitations, 1);
    EXPECT_EQ(badges.messages(), 1);
    EXPECT_EQ(badges.contacts(), 1);
    EXPECT_EQ(countRailBadges(*feed.rooms()).invitations, 1);
    // A new account has no key backup: the sign-out dialog warns.
    EXPECT_FALSE(test::runTask(shell_->settings().hasKeyBackup(), 30s));

    // The shell opens on the account's most recent room, shown by the chat feature's slot.
    setOnboardingSeen();
    mount(service);
    auto* main = qobject_cast<MainShellPage*>(root_->routerView()->currentPage());
    ASSERT_NE(main, nullptr);
    auto* scaffold = qobject_cast<WebDesktopScaffold*>(main->wideForm());
    ASSERT_NE(scaffold, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return scaffold->controller().selectedRoomId().has_value(); }, 10s));
    const QString selected = *scaffold->controller().selectedRoomId();
    EXPECT_TRUE(selected == own || selected == invitedRoom) << selected.toStdString();
    auto* conversation = qobject_cast<PageNotFoundPage*>(scaffold->conversation());
    ASSERT_NE(conversation, nullptr);
    EXPECT_EQ(conversation->message()->text(), u"Page not found: /chat/"_s + selected);
    auto* rail = root_->findChild<SectionRail*>();
    ASSERT_NE(rail, nullptr);
    EXPECT_EQ(rail->buttonFor(WebNavSection::contacts)->badge(), 1);
    QDir().mkpath(QStringLiteral(ZV_TEST_SCREENSHOT_DIR));
    EXPECT_TRUE(root_->grab().save(QStringLiteral(ZV_TEST_SCREENSHOT_DIR "/main-shell-signed-in-dark.png")));

    // Signing out leaves the shell with nobody and no rooms, and the redirect takes the user to sign-in.
    test::runTask(shell_->settings().logout(), 60s);
    QCoreApplication::processEvents();
    EXPECT_FALSE(feed.userId().has_value());
    EXPECT_FALSE(feed.rooms().has_value());
    EXPECT_TRUE(shell_->workspace().rooms().isEmpty());
    EXPECT_EQ(router_->router().location(), u"/login"_s);
}

} // namespace
} // namespace zv
