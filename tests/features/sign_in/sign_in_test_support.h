#pragma once

// The sign-in screen over the real Matrix service (secrets in memory or in the keyring, SQLite files and
// preferences in the test's private folders), a router that records where the screen goes, and the theme and
// fonts the application ships.
#include "core/matrix/providers/matrix_auth_notifier.h"
#include "core/matrix/providers/matrix_service_session_access.h"
#include "core/matrix/providers/matrix_session_providers.h"
#include "core/matrix/session/matrix_service.h"
#include "core/theme/app_assets.h"
#include "core/theme/app_fonts.h"
#include "core/theme/app_theme.h"
#include "features/sign_in/screens/login_screen.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "host/services/registrations.h"
#include "platform/router/router.h"
#include "platform/services/platform_registry.h"
#include "platform/services/preferences_service.h"
#include "platform/services/service_names.h"
#include "platform/services/url_launcher_service.h"
#include "platform/state/provider_container.h"
#include "tests/shared/widgets/widget_test_support.h"
#include "tests/support/run_task.h"
#include "tests/support/shell_selection_reset.h"
#include "tests/support/wait_until.h"
#include "tests/support/build_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

namespace zv::test {

// A deployment with every setting filled, the organisation's homeserver given by the test.
inline SignInDeployment testDeployment(const QString& homeserver)
{
    SignInDeployment deployment;
    deployment.defaultHomeserverUrl = homeserver;
    deployment.organisationHomeserverHost = QStringLiteral("chat.corp.example");
    deployment.organisationDomain = QStringLiteral("corp.example");
    deployment.organisationSsoHost = QStringLiteral("id.corp.example");
    deployment.publicHomeserverHost = QStringLiteral("public.example.org");
    deployment.websiteBaseUrl = QStringLiteral("https://www.product.example");
    return deployment;
}

class SignInScreenTest : public ::testing::Test
{
protected:
    // Registers the platform services; `secureStorage` registers the store of the account vault.
    void setUpPlatform(const std::function<void(platform::PlatformRegistry&)>& secureStorage)
    {
        AppAssets::setBaseDir(zv::test::inBuildTree(QStringLiteral(ZV_TEST_ASSET_BASE_DIR)));
        AppFonts::loadBundledFonts();
        host::registerPreferences(registry_.registrarFor(platform::names::preferences));
        host::registerSqlite(registry_.registrarFor(platform::names::sqlite));
        registry_.registrarFor(platform::names::urlLauncher).provide(launcher_);
        secureStorage(registry_);
        platform::setRegistry(&registry_);
        test::installShellSelectionReset();
        auto prefs = registry_.require<platform::PreferencesService>(platform::names::preferences);
        for (const QString& key : prefs->keys())
            prefs->remove(key);
    }

    void TearDown() override
    {
        settleInitialization();
        screen_.reset();
        router_.reset();
        container_.reset();
        access_.reset();
        service_.reset();
        platform::setRegistry(nullptr);
        SignInCompletion::setShellReset(nullptr);
    }

    // The screen starts the service's initialization and a case may end before it has read the vault and opened
    // its database. Its coroutine would then resume on the destroyed service during a later case in this
    // process, so the fixture lets it finish first; how it ended is the case's business, not the teardown's.
    void settleInitialization()
    {
        if (!service_ || service_->state() != MatrixServiceState::initializing)
            return;
        try {
            runTask(service_->initialize());
        } catch (const std::exception&) {
        }
    }

    // A Matrix service of its own, which the screen reaches through the session provider.
    MatrixService& startService(const QString& defaultHomeserver)
    {
        MatrixService::Dependencies dependencies;
        dependencies.defaultHomeserverUrl = defaultHomeserver;
        service_ = std::make_unique<MatrixService>(std::move(dependencies));
        access_ = std::make_unique<MatrixServiceSessionAccess>(*service_);
        return *service_;
    }

    platform::state::ProviderContainer& container()
    {
        if (!container_) {
            container_ = std::make_unique<platform::state::ProviderContainer>();
            if (access_) {
                MatrixSessionAccess* session = access_.get();
                container_->overrideWith(matrixServiceProvider,
                                         [session](platform::state::Ref&) -> MatrixSessionAccess* { return session; });
            }
        }
        return *container_;
    }

    // A router whose pages the screen only navigates between; the screen itself is shown by the test.
    platform::router::Router& makeRouter(const QString& initial)
    {
        platform::router::RouterConfig config;
        auto page = [](const platform::router::RouteState&) -> QWidget* { return nullptr; };
        for (const char* path : {"/", "/onboarding", "/login", "/forgot-password", "/settings/help", "/add-account"})
            config.routes.push_back({.path = QString::fromLatin1(path), .builder = page});
        config.initialLocation = initial;
        router_ = std::make_unique<platform::router::Router>(config);
        return *router_;
    }

    sign_in::LoginScreen& showScreen(SignInDeployment deployment, bool addingAccount,
                                     std::shared_ptr<SignOnLauncher> signOn = nullptr)
    {
        screen_ = std::make_unique<sign_in::LoginScreen>(container(), router_.get(), std::move(deployment),
                                                         addingAccount, std::move(signOn));
        screen_->resize(900, 1100);
        screen_->show();
        QCoreApplication::processEvents();
        return *screen_;
    }

    static void type(QLineEdit* edit, const QString& text)
    {
        edit->setFocus();
        edit->clear();
        edit->insert(text);
    }

    // The text of the snack bar shown over the screen's window, empty when none is.
    QString snackBarText() const
    {
        const auto* bar = SnackBarOverlay::current(screen_ ? screen_->window() : nullptr);
        return bar ? bar->text() : QString();
    }

    // Saves what the widget shows under the build folder's screenshots, for a person to look at.
    static void screenshot(QWidget& widget, const QString& name)
    {
        QDir().mkpath(zv::test::inBuildTree(QStringLiteral(ZV_TEST_SCREENSHOT_DIR)));
        const QString path = zv::test::inBuildTree(QStringLiteral(ZV_TEST_SCREENSHOT_DIR)) + QLatin1Char('/') + name + QStringLiteral(".png");
        EXPECT_TRUE(widget.grab().toImage().save(path)) << path.toStdString();
    }

    platform::PlatformRegistry registry_;
    std::shared_ptr<RecordingUrlLauncher> launcher_ = std::make_shared<RecordingUrlLauncher>();
    std::unique_ptr<MatrixService> service_;
    std::unique_ptr<MatrixServiceSessionAccess> access_;
    std::unique_ptr<platform::state::ProviderContainer> container_;
    std::unique_ptr<platform::router::Router> router_;
    std::unique_ptr<sign_in::LoginScreen> screen_;
};

} // namespace zv::test
