#pragma once

// The application's root view over the real Matrix service of MatrixSessionFixture: the bundled assets and
// fonts, empty preferences, the theme, and the router and session start-up builds.

#include "app/app_router.h"
#include "app/matrix_service_session.h"
#include "app/root_view.h"
#include "app/screen_registry.h"
#include "app/secure_storage_gate.h"
#include "core/l10n/onboarding_service.h"
#include "core/matrix/session/pending_sign_ons.h"
#include "core/theme/app_assets.h"
#include "core/theme/app_fonts.h"
#include "core/theme/theme_controller.h"
#include "platform/router/router.h"
#include "platform/services/preferences_service.h"
#include "platform/state/provider_container.h"
#include "tests/core/matrix/session/session_fixture.h"
#include "tests/support/build_paths.h"

#include <QSize>

#include <memory>

namespace zv::test {

class ShellOverServiceFixture : public MatrixSessionFixture
{
protected:
    void SetUp() override
    {
        MatrixSessionFixture::SetUp();
        AppAssets::setBaseDir(zv::test::inBuildTree(QStringLiteral(ZV_TEST_ASSET_BASE_DIR)));
        AppFonts::loadBundledFonts();
        auto prefs = registry_.require<platform::PreferencesService>(platform::names::preferences);
        for (const QString& key : prefs->keys())
            prefs->remove(key);
        OnboardingService::resetCacheForTesting();
        theme_ = std::make_unique<ThemeController>(providers_);
    }

    void TearDown() override
    {
        unmount();
        theme_.reset();
        OnboardingService::resetCacheForTesting();
        MatrixSessionFixture::TearDown();
    }

    // The root view as start-up mounts it, over `service`, in a window of `size`, showing `location`.
    void mount(MatrixService& service, const QString& location, QSize size)
    {
        session_ = std::make_unique<MatrixServiceSession>(service);
        router_ = std::make_unique<AppRouter>(AppRouter::Dependencies{
            .providers = providers_,
            .screens = screens_,
            .session = *session_,
            .signOns = signOns_,
            .defaultHomeserverUrl = defaultHomeserver_,
        });
        RootWrappers wrappers = applicationWrappers();
        addSecureStorageGate(wrappers, service);
        root_ = std::make_unique<RootView>(providers_, *router_, std::move(wrappers));
        root_->resize(size);
        root_->show();
        router_->router().go(location);
        QCoreApplication::processEvents();
    }

    // Takes the root view down, the router and the session after it.
    void unmount()
    {
        root_.reset();
        router_.reset();
        session_.reset();
    }

    void setOnboardingSeen()
    {
        registry_.require<platform::PreferencesService>(platform::names::preferences)
            ->setValue(QString::fromLatin1(OnboardingService::kKey), true);
        OnboardingService::hasSeenOnboarding();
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

} // namespace zv::test
