#include "app/security_sessions_binding.h"

#include "app/screen_registry.h"
#include "core/l10n/l10n.h"
#include "core/l10n/l10n_providers.h"
#include "core/matrix/crypto/matrix_crypto_service.h"
#include "core/matrix/providers/e2ee_notifier.h"
#include "core/matrix/session/matrix_service.h"
#include "features/security_sessions/device_verification_screen.h"
#include "features/security_sessions/session_management_screen.h"
#include "platform/matrix/e2ee/olm_library.h"
#include "platform/matrix/store/crypto_types.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"

#include <QDesktopServices>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

// The unverified devices as the picker shows them.
std::vector<UnverifiedDevice> shownDevices(const std::vector<matrix::StoredDevice>& devices)
{
    std::vector<UnverifiedDevice> shown;
    for (const matrix::StoredDevice& device : devices) {
        UnverifiedDevice entry;
        if (!device.deviceId.isEmpty())
            entry.deviceId = device.deviceId;
        const QString name = device.displayName();
        if (!name.isEmpty())
            entry.displayName = name;
        shown.push_back(std::move(entry));
    }
    return shown;
}

} // namespace

void registerSecuritySessionScreens(ScreenRegistry& screens, MatrixService& matrix)
{
    MatrixService* session = &matrix;
    screens.registerScreen(u"SessionManagementScreen"_s, [session](const ScreenContext& context) -> QWidget* {
        SessionManagementServices services;
        services.currentClient = [session] { return session->currentClient(); };
        services.crypto = &session->cryptoService();
        services.isSsoSession = [session](QString userId) { return session->isSsoSession(std::move(userId)); };
        QPointer<platform::router::Router> router = context.router;
        services.push = [router](QString location) -> QCoro::Task<void> {
            if (!router)
                co_return;
            auto pushing = router->push(std::move(location));
            co_await std::move(pushing);
        };
        // Shown by a route it has a way back; as the settings dashboard's page (built outside the route table,
        // with no matched route) it has none.
        if (router && !context.route.fullPath.isEmpty()) {
            services.back = [router] {
                if (router && router->canPop())
                    router->pop();
            };
        }
        services.openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
        services.defaultHomeserver = session->defaultHomeserverUrl();
        services.encryptionImplementation = u"libolm "_s + matrix::e2ee::olmLibraryVersion();
        if (const L10n* catalogue = context.providers.read(l10nProvider))
            services.language = catalogue->language();
        return new SessionManagementScreen(std::move(services));
    });
    screens.registerScreen(u"DeviceVerificationScreen"_s, [](const ScreenContext& context) -> QWidget* {
        DeviceVerificationScreen::Services services;
        // Through the encryption state holder, which keeps the list for the account signed in now.
        platform::state::ProviderContainer* providers = &context.providers;
        services.refreshDevices = [providers]() -> QCoro::Task<std::vector<UnverifiedDevice>> {
            QPointer<E2EENotifier> notifier(&providers->read(e2eeProvider));
            auto refreshing = notifier->refreshDevices();
            co_await std::move(refreshing);
            std::vector<UnverifiedDevice> shown;
            if (notifier)
                shown = shownDevices(notifier->value().unverifiedDevices);
            co_return shown;
        };
        QPointer<platform::router::Router> router = context.router;
        services.push = [router](const QString& location, const QVariant& extra) {
            if (router)
                router->push(location, extra);
        };
        if (router) {
            services.back = [router] {
                if (router && router->canPop())
                    router->pop();
            };
        }
        return new DeviceVerificationScreen(std::move(services));
    });
}

} // namespace zv
