#pragma once

#include "app/app_router.h"
#include "core/matrix/session/pending_sign_ons.h"
#include "app/screen_registry.h"
#include "app/session_state_source.h"
#include "core/l10n/onboarding_service.h"
#include "host/services/registrations.h"
#include "platform/router/router.h"
#include "platform/services/platform_registry.h"
#include "platform/services/preferences_service.h"
#include "platform/services/service_names.h"
#include "platform/state/provider_container.h"

#include <QLabel>
#include <QSettings>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

namespace zv::test {

// The session as the Matrix service would report it; a test moves it from state to state.
class ScriptedSession final : public SessionStateSource
{
public:
    void set(MatrixServiceState state, bool loggedIn)
    {
        state_ = state;
        loggedIn_ = loggedIn;
        emit stateChanged();
    }
    MatrixServiceState state() const override { return state_; }
    bool isLoggedIn() const override { return loggedIn_; }

private:
    MatrixServiceState state_ = MatrixServiceState::uninitialized;
    bool loggedIn_ = false;
};

// What a recording screen was built with.
struct ShownScreen {
    QString screen;          // the registered screen name, or the class of a page the shell drew itself
    QVariantMap arguments;
    QString railSection;     // the rail wrapper's section; "-" when the screen is not in the rail wrapper
    QString text;            // the text of a "Page not found" page
};

// The real preferences store in the test's private folder, the onboarding flag as a new process sees it,
// and the application router over a registry in which the tests register the screens they look for.
class AppShellTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host::registerPreferences(platformRegistry_.registrarFor(platform::names::preferences));
        platform::setRegistry(&platformRegistry_);
        auto prefs = platformRegistry_.require<platform::PreferencesService>(platform::names::preferences);
        for (const QString& key : prefs->keys())
            prefs->remove(key);
        OnboardingService::resetCacheForTesting();
    }

    void TearDown() override
    {
        router_.reset();
        providers_.reset();
        OnboardingService::resetCacheForTesting();
        platform::setRegistry(nullptr);
    }

    // Stores the onboarding flag and reads it the way start-up does, before the router exists.
    void setOnboardingSeen(bool seen)
    {
        platformRegistry_.require<platform::PreferencesService>(platform::names::preferences)
            ->setValue(QString::fromLatin1(OnboardingService::kKey), seen);
        OnboardingService::hasSeenOnboarding();
    }

    bool storedOnboardingFlag() const
    {
        const QString path =
            platformRegistry_.require<platform::PreferencesService>(platform::names::preferences)->filePath();
        return QSettings(path, QSettings::IniFormat).value(QString::fromLatin1(OnboardingService::kKey)).toString()
               == QStringLiteral("true");
    }

    platform::state::ProviderContainer& providers()
    {
        if (!providers_)
            providers_ = std::make_unique<platform::state::ProviderContainer>();
        return *providers_;
    }

    // Each named screen shows as a label that keeps what the route handed it.
    void registerRecordingScreens(const QStringList& names)
    {
        for (const QString& name : names) {
            screens_.registerScreen(name, [name](const ScreenContext& context) -> QWidget* {
                auto* label = new QLabel(name);
                label->setObjectName(name);
                label->setProperty("arguments", context.arguments);
                label->setProperty("railSection", QStringLiteral("-"));
                return label;
            });
        }
        screens_.registerRailWrapper([](QWidget* screen, const QString& section, const ScreenContext&) {
            screen->setProperty("railSection", section);
            return screen;
        });
    }

    AppRouter& makeRouter(QString defaultHomeserver = QStringLiteral("https://matrix.home.example"))
    {
        router_ = std::make_unique<AppRouter>(AppRouter::Dependencies{
            .providers = providers(),
            .screens = screens_,
            .session = session_,
            .signOns = signOns_,
            .defaultHomeserverUrl = defaultHomeserver,
        });
        return *router_;
    }

    // Navigates and builds the page the router then shows, as the root view would.
    ShownScreen show(const QString& location, const QVariant& extra = {})
    {
        platform::router::Router& router = router_->router();
        router.go(location, extra);
        const platform::router::RouteState& state = router.state();
        std::unique_ptr<QWidget> page(router.pageBuilder(state)(state));
        ShownScreen shown;
        shown.screen = page->objectName();
        shown.arguments = page->property("arguments").toMap();
        shown.railSection = page->property("railSection").toString();
        if (auto* message = page->findChild<QLabel*>(QStringLiteral("pageNotFoundMessage")))
            shown.text = message->text();
        return shown;
    }

    QString location() const { return router_->router().location(); }

    platform::PlatformRegistry platformRegistry_;
    ScriptedSession session_;
    PendingSignOns signOns_;
    ScreenRegistry screens_;
    std::unique_ptr<platform::state::ProviderContainer> providers_;
    std::unique_ptr<AppRouter> router_;
};

} // namespace zv::test
