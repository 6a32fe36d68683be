#pragma once

// The security screens over a real Matrix session: the Matrix service signed in at the local homeserver with
// the real keyring (under a service name of this test alone), the encryption set-up state holder over that
// session's engine, a router shown in a page host inside the post-login encryption gate, both themes and
// screenshots.

#include "core/matrix/providers/e2ee_notifier.h"
#include "core/matrix/providers/matrix_service_session_access.h"
#include "core/matrix/providers/matrix_session_providers.h"
#include "core/theme/app_assets.h"
#include "core/theme/app_fonts.h"
#include "core/theme/theme_controller.h"
#include "core/theme/theme_providers.h"
#include "app/route_table.h"
#include "features/security_setup/encryption_setup_gate_listener.h"
#include "features/security_setup/screens/bootstrap_cross_signing_screen.h"
#include "features/security_setup/screens/e2ee_setup_screen.h"
#include "features/security_setup/screens/recovery_key_display_screen.h"
#include "features/security_setup/screens/recovery_key_restore_screen.h"
#include "features/security_setup/screens/recovery_key_setup_screen.h"
#include "features/security_setup/widgets/security_widgets.h"
#include "platform/matrix/client/client.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "tests/core/matrix/session/session_fixture.h"
#include "tests/features/registration/account_screen_fixture.h"
#include "tests/support/build_paths.h"
#include "platform/crypto/random.h"
#include "platform/http/http_client.h"
#include "platform/matrix/api/matrix_api.h"

#include <QTemporaryDir>

#include <QAbstractButton>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <vector>

namespace zv::test {

class SecurityScreenFixture : public MatrixSessionFixture
{
protected:
    void SetUp() override
    {
        MatrixSessionFixture::SetUp();
        defaultHomeserver_ = homeserverUrl().toString();
        AppAssets::setBaseDir(inBuildTree(QStringLiteral(ZV_TEST_ASSET_BASE_DIR)));
        AppFonts::loadBundledFonts();
    }

    void TearDown() override
    {
        for (QPointer<SecurityDialog>& dialog : dialogs_)
            delete dialog.data();
        gate_.reset();
        router_.reset();
        controller_.reset();
        container_.reset();
        access_.reset();
        MatrixSessionFixture::TearDown();
    }

    // A user of its own whose registration session is signed out again, so that the device the test signs in
    // is the account's only one, as for a person who has just created the account.
    static TestUser newAccount(const QString& prefix)
    {
        TestUser user = runTask(registerUser(prefix));
        QTemporaryDir folder;
        matrix::ClientOptions options;
        options.clientName = QStringLiteral("registration");
        options.databasePath = folder.filePath(QStringLiteral("registration.db"));
        options.storeKey = platform::crypto::randomBytes(32);
        options.backgroundSync = false;
        auto client = std::make_unique<matrix::Client>(std::move(options), std::make_shared<platform::http::HttpClient>());
        matrix::SessionCredentials credentials;
        credentials.accessToken = user.accessToken;
        credentials.userId = user.userId;
        credentials.deviceId = user.deviceId;
        credentials.homeserver = homeserverUrl();
        runTask(client->init(credentials));
        runTask(client->request("POST", matrix::Api::clientPath({QStringLiteral("logout")})));
        runTask(client->dispose());
        return user;
    }

    // The state container over `service`: the screens reach the session and its engine through it.
    void useService(MatrixService& service)
    {
        service_ = &service;
        access_ = std::make_unique<MatrixServiceSessionAccess>(service);
        container_ = std::make_unique<platform::state::ProviderContainer>();
        MatrixSessionAccess* access = access_.get();
        container_->overrideWith(matrixServiceProvider,
            [access](platform::state::Ref&) -> MatrixSessionAccess* { return access; });
        MatrixService* raw = &service;
        container_->overrideWith(e2eeProvider,
            [raw, access](platform::state::Ref&) { return makeE2EENotifier(raw->cryptoService(), *access); });
        controller_ = std::make_unique<ThemeController>(*container_);
    }

    platform::state::ProviderContainer& container() { return *container_; }
    E2EENotifier& notifier() { return container_->read(e2eeProvider); }

    // A router over `routes` ("/" shows a label) in a page host inside the encryption gate, which pushes on
    // this router and starts its run `startDelay` after the session is ready.
    PageHost& show(std::vector<platform::router::Route> routes, const QString& initial,
        std::chrono::milliseconds startDelay = std::chrono::milliseconds(50))
    {
        routes.push_back({.path = QStringLiteral("/"), .builder = [](const platform::router::RouteState&) -> QWidget* {
            return nullptr;
        }});
        platform::router::RouterConfig config;
        config.routes = std::move(routes);
        config.initialLocation = initial;
        router_ = std::make_unique<platform::router::Router>(config);
        auto* host = new PageHost(*router_);
        host_ = host;
        platform::router::Router* router = router_.get();
        gate_ = std::make_unique<EncryptionSetupGateListener>(host, *access_, service_->cryptoService(),
            [router](const QString& location) { router->push(location); });
        gate_->setTiming({.startDelay = startDelay});
        gate_->setDialogObserver([this](SecurityDialog* dialog) { dialogs_.append(dialog); });
        gate_->resize(560, 900);
        gate_->show();
        QCoreApplication::processEvents();
        return *host;
    }

    platform::router::Router& router() { return *router_; }

    // The routes of the security set-up screens, each built as the route table builds it, with the test's
    // dialog observer.
    std::vector<platform::router::Route> securityRoutes()
    {
        using platform::router::RouteState;
        const auto observe = [this](SecurityDialog* dialog) { dialogs_.append(dialog); };
        return {
            {.path = QStringLiteral("/recovery-key-setup"), .builder = [this, observe](const RouteState&) -> QWidget* {
                 auto* screen = new RecoveryKeySetupScreen(container(), &router());
                 screen->setDialogObserver(observe);
                 return screen;
             }},
            {.path = QStringLiteral("/recovery-key-restore"), .builder = [this](const RouteState& state) -> QWidget* {
                 return new RecoveryKeyRestoreScreen(container(), &router(),
                     recoveryKeyRestoreTab(state.queryParameters.value(QStringLiteral("tab"))));
             }},
            {.path = QStringLiteral("/e2ee-setup"), .builder = [this](const RouteState&) -> QWidget* {
                 auto* screen = new E2EESetupScreen(container(), &router());
                 screen->setCompletionDelay(std::chrono::milliseconds(100));
                 return screen;
             }},
            {.path = QStringLiteral("/security/cross-signing"), .builder = [this, observe](const RouteState&) -> QWidget* {
                 auto* screen = new BootstrapCrossSigningScreen(container(), &router());
                 screen->setDialogObserver(observe);
                 return screen;
             }},
            {.path = QStringLiteral("/security/recovery-key-display"), .builder = [this, observe](const RouteState&) -> QWidget* {
                 auto* screen = new RecoveryKeyDisplayScreen(container(), &router());
                 screen->setDialogObserver(observe);
                 return screen;
             }},
        };
    }
    PageHost& host() { return *host_; }

    // The dialog of that object name the screens or the gate opened last and that is still open.
    SecurityDialog* openDialog(const QString& name)
    {
        for (qsizetype i = dialogs_.size() - 1; i >= 0; --i) {
            SecurityDialog* dialog = dialogs_[i];
            if (dialog && dialog->objectName() == name && dialog->isVisible())
                return dialog;
        }
        return nullptr;
    }

    SecurityDialog* waitForDialog(const QString& name, std::chrono::milliseconds limit = std::chrono::seconds(60))
    {
        SecurityDialog* found = nullptr;
        waitUntil([&] { return (found = openDialog(name)) != nullptr; }, limit);
        return found;
    }

    void observeDialogs(std::function<void(std::function<void(SecurityDialog*)>)> install)
    {
        install([this](SecurityDialog* dialog) { dialogs_.append(dialog); });
    }

    template <class Widget = QAbstractButton>
    static Widget* withText(QWidget* parent, const QString& text)
    {
        for (Widget* widget : parent->findChildren<Widget*>()) {
            if (QString(widget->text()).replace(QStringLiteral("&&"), QStringLiteral("&")) == text && widget->isVisible())
                return widget;
        }
        return nullptr;
    }

    static void click(QWidget* widget)
    {
        ASSERT_NE(widget, nullptr);
        ASSERT_TRUE(widget->isVisible());
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        QCoreApplication::processEvents();
    }

    void setTheme(ThemeMode mode)
    {
        container_->read(themeModeProvider).setThemeMode(mode);
        QCoreApplication::processEvents();
    }

    // Saves what the widget shows under ZV_SCREENSHOT_DIR (or the build's screenshot folder).
    static QString screenshot(QWidget& widget, const QString& name)
    {
        QString dir = qEnvironmentVariable("ZV_SCREENSHOT_DIR");
        if (dir.isEmpty())
            dir = inBuildTree(QStringLiteral(ZV_TEST_SCREENSHOT_DIR));
        QDir().mkpath(dir);
        const QString path = dir + u'/' + name + QStringLiteral(".png");
        EXPECT_TRUE(widget.grab().save(path)) << path.toStdString();
        return path;
    }

    // Both themes in turn: `take` gets the theme's name.
    void inBothThemes(const std::function<void(const QString& theme)>& take)
    {
        for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
            setTheme(mode);
            take(mode == ThemeMode::light ? QStringLiteral("light") : QStringLiteral("dark"));
        }
    }

    MatrixService* service_ = nullptr;
    std::unique_ptr<MatrixServiceSessionAccess> access_;
    std::unique_ptr<platform::state::ProviderContainer> container_;
    std::unique_ptr<ThemeController> controller_;
    std::unique_ptr<platform::router::Router> router_;
    std::unique_ptr<EncryptionSetupGateListener> gate_;
    PageHost* host_ = nullptr;
    QList<QPointer<SecurityDialog>> dialogs_;
};

} // namespace zv::test
