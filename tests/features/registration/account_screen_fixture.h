#pragma once

// What the tests of the sign-in, registration, password-reset and QR screens share: the platform services
// (preferences, SQLite, an in-memory secure store, a URL launcher that records), a state container with the
// theme applied, a router shown in a page host, and screenshots.

#include "core/matrix/server/homeserver_capability_service.h"
#include "core/theme/app_assets.h"
#include "core/theme/app_fonts.h"
#include "core/theme/theme_controller.h"
#include "core/theme/theme_providers.h"
#include "host/services/registrations.h"
#include "platform/router/router.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"
#include "platform/services/url_launcher_service.h"
#include "platform/state/provider_container.h"
#include "tests/support/in_memory_secure_storage.h"
#include "tests/support/shell_selection_reset.h"
#include "tests/support/build_paths.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace zv::test {

class RecordingUrlLauncher final : public platform::UrlLauncherService
{
public:
    QList<QUrl> launched;

    bool canLaunch(const QUrl& url) const override { return url.isValid(); }
    bool launch(const QUrl& url) override
    {
        launched.append(url);
        return true;
    }
};

// Shows the router's top page, rebuilt on every change of location, as the application's view does.
class PageHost : public QWidget
{
public:
    explicit PageHost(platform::router::Router& router) : router_(router)
    {
        layout_ = new QStackedLayout(this);
        layout_->setContentsMargins(0, 0, 0, 0);
        QObject::connect(&router_, &platform::router::Router::locationChanged, this, [this] { rebuild(); });
        rebuild();
    }

    QWidget* page() const { return page_; }

    template <class Screen>
    Screen* screen() const
    {
        return qobject_cast<Screen*>(page_.data());
    }

private:
    // Like the app's router view: a page stays while it is on the router's stack (also under a pushed page), and
    // goes when it leaves the stack.
    void rebuild()
    {
        const QList<platform::router::RouteState> pages = router_.pages();
        QStringList keys;
        for (const auto& state : pages)
            keys.append(state.pageKey);
        for (auto it = pagesByKey_.begin(); it != pagesByKey_.end();) {
            if (keys.contains(it.key())) {
                ++it;
                continue;
            }
            delete it.value();
            it = pagesByKey_.erase(it);
        }
        for (const auto& state : pages) {
            if (pagesByKey_.value(state.pageKey))
                continue;
            QWidget* built = router_.pageBuilder(state)(state);
            if (!built)
                built = new QLabel(state.location);
            pagesByKey_.insert(state.pageKey, built);
            layout_->addWidget(built);
        }
        page_ = pagesByKey_.value(keys.last());
        layout_->setCurrentWidget(page_);
    }

    platform::router::Router& router_;
    QStackedLayout* layout_ = nullptr;
    QHash<QString, QPointer<QWidget>> pagesByKey_;
    QPointer<QWidget> page_;
};

// Probes that give up on a silent server after three seconds.
inline HomeserverCapabilityServiceOptions quickProbes()
{
    HomeserverCapabilityServiceOptions options;
    options.probeTimeout = std::chrono::seconds(3);
    return options;
}

class AccountScreenFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppAssets::setBaseDir(zv::test::inBuildTree(QStringLiteral(ZV_TEST_ASSET_BASE_DIR)));
        AppFonts::loadBundledFonts();
        host::registerPreferences(registry_.registrarFor(platform::names::preferences));
        host::registerSqlite(registry_.registrarFor(platform::names::sqlite));
        registry_.registrarFor(platform::names::secureStorage).provide(secrets_);
        registry_.registrarFor(platform::names::urlLauncher).provide(launcher_);
        platform::setRegistry(&registry_);
        test::installShellSelectionReset();
    }

    void TearDown() override
    {
        host_.reset();
        router_.reset();
        controller_.reset();
        container_.reset();
        platform::setRegistry(nullptr);
        SignInCompletion::setShellReset(nullptr);
    }

    platform::state::ProviderContainer& container()
    {
        if (!container_) {
            container_ = std::make_unique<platform::state::ProviderContainer>();
            if (prepareContainer)
                prepareContainer(*container_);
            controller_ = std::make_unique<ThemeController>(*container_);
        }
        return *container_;
    }

    // A router over `routes` (paths without a builder show a label with their location), shown in a window of
    // `size` at `initial`.
    PageHost& show(std::vector<platform::router::Route> routes, const QString& initial, QSize size = QSize(520, 900))
    {
        for (const QString& path : {QStringLiteral("/"), QStringLiteral("/login"), QStringLiteral("/matrix-login"),
                 QStringLiteral("/register"), QStringLiteral("/forgot-password"), QStringLiteral("/verify"),
                 QStringLiteral("/qr-scanner"), QStringLiteral("/qr-login")}) {
            const bool given = std::any_of(routes.begin(), routes.end(), [&](const auto& r) { return r.path == path; });
            if (!given)
                routes.push_back({.path = path, .builder = [](const platform::router::RouteState&) -> QWidget* {
                    return nullptr;
                }});
        }
        container();
        platform::router::RouterConfig config;
        config.routes = std::move(routes);
        config.initialLocation = initial;
        router_ = std::make_unique<platform::router::Router>(config);
        host_ = std::make_unique<PageHost>(*router_);
        host_->resize(size);
        host_->show();
        QCoreApplication::processEvents();
        return *host_;
    }

    platform::router::Router& router() { return *router_; }

    // Shows the one page `build` makes at `path` and returns it as the screen it should be (null when not).
    template <class Screen>
    Screen* showScreen(const QString& path, std::function<QWidget*()> build)
    {
        PageHost& host = show({{.path = path, .builder = [build = std::move(build)](const platform::router::RouteState&)
                                                   -> QWidget* { return build(); }}},
            path);
        return host.screen<Screen>();
    }

    void setTheme(ThemeMode mode)
    {
        container().read(themeModeProvider).setThemeMode(mode);
        QCoreApplication::processEvents();
    }

    static void click(QWidget* widget)
    {
        ASSERT_NE(widget, nullptr);
        ASSERT_TRUE(widget->isVisible());
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        QCoreApplication::processEvents();
    }

    static bool waitFor(const std::function<bool()>& done, int milliseconds = 10000)
    {
        return QTest::qWaitFor(done, milliseconds);
    }

    // Saves what the widget shows for a person to look at (ZV_SCREENSHOT_DIR overrides the build's folder).
    static QString screenshot(QWidget& widget, const QString& name)
    {
        QString dir = qEnvironmentVariable("ZV_SCREENSHOT_DIR");
        if (dir.isEmpty())
            dir = zv::test::inBuildTree(QStringLiteral(ZV_TEST_SCREENSHOT_DIR));
        QDir().mkpath(dir);
        const QString path = dir + u'/' + name + QStringLiteral(".png");
        EXPECT_TRUE(widget.grab().save(path)) << path.toStdString();
        return path;
    }

    // Runs before the theme controller reads the container (overrides go here).
    std::function<void(platform::state::ProviderContainer&)> prepareContainer;
    platform::PlatformRegistry registry_;
    std::shared_ptr<InMemorySecureStorage> secrets_ = std::make_shared<InMemorySecureStorage>();
    std::shared_ptr<RecordingUrlLauncher> launcher_ = std::make_shared<RecordingUrlLauncher>();
    std::unique_ptr<platform::state::ProviderContainer> container_;
    std::unique_ptr<ThemeController> controller_;
    std::unique_ptr<platform::router::Router> router_;
    std::unique_ptr<PageHost> host_;
};

// The account screens over a Matrix session of the test's own (`Session` has `install(container)`), which the
// state container reaches through the session provider. `makeSession` builds it for each test.
template <class Session>
class SessionScreenFixture : public AccountScreenFixture
{
protected:
    void SetUp() override
    {
        AccountScreenFixture::SetUp();
        session_ = makeSession();
        prepareContainer = [this](platform::state::ProviderContainer& c) { session_->install(c); };
    }

    void TearDown() override
    {
        AccountScreenFixture::TearDown();
        session_.reset();
    }

    virtual std::unique_ptr<Session> makeSession() { return std::make_unique<Session>(); }

    std::unique_ptr<Session> session_;
};

} // namespace zv::test
