// The shell over the real Matrix service: the keyring, the preferences file and the SQLite files of this
// test alone, no homeserver. The redirect follows the service's own state changes.
#include "app/app_router.h"
#include "app/feature_screens.h"
#include "app/matrix_service_session.h"
#include "core/matrix/session/pending_sign_ons.h"
#include "app/root_view.h"
#include "app/route_pages.h"
#include "app/router_view.h"
#include "app/screen_registry.h"
#include "core/l10n/onboarding_service.h"
#include "core/theme/app_assets.h"
#include "core/theme/app_fonts.h"
#include "core/theme/theme_controller.h"
#include "core/theme/theme_providers.h"
#include "platform/router/router.h"
#include "platform/services/preferences_service.h"
#include "platform/state/provider_container.h"
#include "shared/widgets/connection_status_banner_wrapper.h"
#include "tests/core/matrix/session/session_fixture.h"

#include <QLabel>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

class ShellOverMatrixService : public test::MatrixSessionFixture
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
        registerFeatureScreens(screens_);
    }

    void TearDown() override
    {
        root_.reset();
        router_.reset();
        session_.reset();
        theme_.reset();
        OnboardingService::resetCacheForTesting();
        test::MatrixSessionFixture::TearDown();
    }

    void setOnboardingSeen()
    {
        registry_.require<platform::PreferencesService>(platform::names::preferences)
            ->setValue(QString::fromLatin1(OnboardingService::kKey), true);
        OnboardingService::hasSeenOnboarding();
    }

    // The root view as start-up mounts it, over `service`, showing `location`.
    void mount(MatrixService& service, const QString& location)
    {
        session_ = std::make_unique<MatrixServiceSession>(service);
        router_ = std::make_unique<AppRouter>(AppRouter::Dependencies{
            .providers = providers_,
            .screens = screens_,
            .session = *session_,
            .signOns = signOns_,
            .defaultHomeserverUrl = defaultHomeserver_,
        });
        root_ = std::make_unique<RootView>(providers_, *router_, applicationWrappers());
        root_->resize(1000, 760);
        root_->show();
        router_->router().go(location);
        QCoreApplication::processEvents();
    }

    QString location() const { return router_->router().location(); }

    platform::state::ProviderContainer providers_;
    std::unique_ptr<ThemeController> theme_;
    ScreenRegistry screens_;
    PendingSignOns signOns_;
    std::unique_ptr<MatrixServiceSession> session_;
    std::unique_ptr<AppRouter> router_;
    std::unique_ptr<RootView> root_;
};

TEST_F(ShellOverMatrixService, SignedOutWithOnboardingSeenReachesSignInOnceTheServiceHasStarted)
{
    setOnboardingSeen();
    MatrixService& service = startService();
    mount(service, u"/"_s);
    // Before the service has decided, nobody is sent anywhere.
    EXPECT_EQ(service.state(), MatrixServiceState::uninitialized);
    EXPECT_EQ(location(), u"/"_s);

    test::runTask(service.initialize());
    QCoreApplication::processEvents();

    EXPECT_EQ(service.state(), MatrixServiceState::loggedOut);
    EXPECT_EQ(location(), u"/login"_s);
    QWidget* page = root_->routerView()->currentPage();
    ASSERT_NE(page, nullptr);
    // The sign-in screen belongs to a feature that registers it; until then the router's own page stands.
    if (auto* missing = qobject_cast<PageNotFoundPage*>(page)) {
        EXPECT_EQ(missing->message()->text(), u"Page not found: /login"_s);
    }
    // The connection banner lies around every page.
    EXPECT_NE(root_->findChild<ConnectionStatusBannerWrapper*>(), nullptr);
}

TEST_F(ShellOverMatrixService, FirstRunSignedOutGoesToOnboarding)
{
    MatrixService& service = startService();
    test::runTask(service.initialize());
    mount(service, u"/settings"_s);
    EXPECT_EQ(location(), u"/onboarding"_s);

    providers_.read(themeModeProvider).setThemeMode(ThemeMode::light);
    QCoreApplication::processEvents();
    QDir().mkpath(QStringLiteral(ZV_TEST_SCREENSHOT_DIR));
    EXPECT_TRUE(root_->grab().save(QStringLiteral(ZV_TEST_SCREENSHOT_DIR "/startup-onboarding-light.png")));
}

} // namespace
} // namespace zv
