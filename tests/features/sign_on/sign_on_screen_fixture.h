#pragma once

#include "core/matrix/providers/matrix_service_session_access.h"
#include "core/matrix/providers/matrix_session_providers.h"
#include "core/matrix/session/matrix_service.h"
#include "core/theme/app_assets.h"
#include "core/theme/app_fonts.h"
#include "core/theme/theme_controller.h"
#include "core/theme/theme_mode_notifier.h"
#include "core/theme/theme_providers.h"
#include "host/services/registrations.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"
#include "platform/state/provider_container.h"
#include "tests/platform/web/web_engine_environment.h"
#include "tests/support/in_memory_secure_storage.h"
#include "tests/support/build_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace zv::test {

inline const bool kQuietChromium = quietChromium();

// The web view service of the whole test run, as the host registers it: the engine loads from its plugin
// with the first view (registering the application's scheme before anything else) and stays for the run.
inline std::shared_ptr<platform::PlatformService> webViewService()
{
    static const std::shared_ptr<platform::PlatformService> service = [] {
        platform::PlatformRegistry host;
        host::registerWebView(host.registrarFor(platform::names::webView));
        return host.entry(platform::names::webView);
    }();
    return service;
}

// What the sign-on screens run on: the real preferences and SQLite services, secrets in memory, the real
// embedded web view, a Matrix session service of the test's own (the authentication notifier signs in through
// it), the theme controller dressing the application, and a window the pages are shown in.
class SignOnScreenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kQuietChromium);
        AppAssets::setBaseDir(zv::test::inBuildTree(QStringLiteral(ZV_TEST_ASSET_BASE_DIR)));
        AppFonts::loadBundledFonts();
        host::registerPreferences(registry_.registrarFor(platform::names::preferences));
        host::registerSqlite(registry_.registrarFor(platform::names::sqlite));
        registry_.registrarFor(platform::names::secureStorage).provide(secrets_);
        registry_.registrarFor(platform::names::webView).provide(webViewService());
        platform::setRegistry(&registry_);

        MatrixService::Dependencies dependencies;
        dependencies.defaultHomeserverUrl = QStringLiteral("https://hs.invalid");
        service_ = std::make_unique<MatrixService>(std::move(dependencies));
        access_ = std::make_unique<MatrixServiceSessionAccess>(*service_);
        providers_ = std::make_unique<platform::state::ProviderContainer>();
        providers_->overrideWith(matrixServiceProvider,
                                 [access = access_.get()](platform::state::Ref&) -> MatrixSessionAccess* { return access; });
        theme_ = std::make_unique<ThemeController>(*providers_);
        window_ = std::make_unique<QWidget>();
        window_->resize(900, 640);
        window_->show();
    }

    void TearDown() override
    {
        window_.reset();
        theme_.reset();
        providers_.reset();
        access_.reset();
        service_.reset();
        platform::setRegistry(nullptr);
    }

    void setDark(bool dark)
    {
        providers_->read(themeModeProvider).setThemeMode(dark ? ThemeMode::dark : ThemeMode::light);
        QCoreApplication::processEvents();
    }

    // Saves what the widget shows under the build folder's screenshots, for a person to look at.
    static void screenshot(QWidget& widget, const QString& name)
    {
        QDir().mkpath(zv::test::inBuildTree(QStringLiteral(ZV_TEST_SCREENSHOT_DIR)));
        QTest::qWait(120);
        const QString path = zv::test::inBuildTree(QStringLiteral(ZV_TEST_SCREENSHOT_DIR)) + QLatin1Char('/') + name + QStringLiteral(".png");
        EXPECT_TRUE(widget.grab().toImage().save(path)) << path.toStdString();
    }

    platform::PlatformRegistry registry_;
    std::shared_ptr<InMemorySecureStorage> secrets_ = std::make_shared<InMemorySecureStorage>();
    std::unique_ptr<MatrixService> service_;
    std::unique_ptr<MatrixServiceSessionAccess> access_;
    std::unique_ptr<platform::state::ProviderContainer> providers_;
    std::unique_ptr<ThemeController> theme_;
    std::unique_ptr<QWidget> window_;
};

} // namespace zv::test
