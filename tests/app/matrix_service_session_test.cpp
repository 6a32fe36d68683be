// The shell over the real Matrix service: the keyring, the preferences file and the SQLite files of this
// test alone, no homeserver. The redirect follows the service's own state changes.
#include "app/feature_screens.h"
#include "app/root_view.h"
#include "app/route_pages.h"
#include "app/router_view.h"
#include "core/theme/theme_providers.h"
#include "platform/router/router.h"
#include "shared/widgets/connection_status_banner_wrapper.h"
#include "tests/app/shell_over_service_fixture.h"
#include "tests/support/build_paths.h"

#include <QLabel>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

class ShellOverMatrixService : public test::ShellOverServiceFixture
{
protected:
    void SetUp() override
    {
        test::ShellOverServiceFixture::SetUp();
        registerFeatureScreens(screens_);
    }

    // The root view over `service`, showing `location`.
    void mount(MatrixService& service, const QString& location)
    {
        ShellOverServiceFixture::mount(service, location, QSize(1000, 760));
    }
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
    QDir().mkpath(zv::test::inBuildTree(QStringLiteral(ZV_TEST_SCREENSHOT_DIR)));
    EXPECT_TRUE(root_->grab().save(zv::test::inBuildTree(QStringLiteral(ZV_TEST_SCREENSHOT_DIR "/startup-onboarding-light.png"))));
}

} // namespace
} // namespace zv
