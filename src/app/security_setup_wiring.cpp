#include "app/security_setup_wiring.h"

#include "app/app_router.h"
#include "app/root_view.h"
#include "app/screen_registry.h"
#include "core/matrix/providers/e2ee_notifier.h"
#include "core/matrix/providers/matrix_session_providers.h"
#include "features/security_setup/encryption_setup_gate_listener.h"
#include "features/security_setup/screens/bootstrap_cross_signing_screen.h"
#include "features/security_setup/screens/e2ee_setup_screen.h"
#include "features/security_setup/screens/recovery_key_display_screen.h"
#include "features/security_setup/screens/recovery_key_restore_screen.h"
#include "features/security_setup/screens/recovery_key_setup_screen.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace zv {

void registerSecuritySetupScreens(ScreenRegistry& screens)
{
    screens.registerScreen(u"E2EESetupScreen"_s, [](const ScreenContext& context) -> QWidget* {
        return new E2EESetupScreen(context.providers, context.router);
    });
    screens.registerScreen(u"BootstrapCrossSigningScreen"_s, [](const ScreenContext& context) -> QWidget* {
        return new BootstrapCrossSigningScreen(context.providers, context.router);
    });
    screens.registerScreen(u"RecoveryKeyDisplayScreen"_s, [](const ScreenContext& context) -> QWidget* {
        return new RecoveryKeyDisplayScreen(context.providers, context.router);
    });
    screens.registerScreen(u"RecoveryKeySetupScreen"_s, [](const ScreenContext& context) -> QWidget* {
        return new RecoveryKeySetupScreen(context.providers, context.router);
    });
    screens.registerScreen(u"RecoveryKeyRestoreScreen"_s, [](const ScreenContext& context) -> QWidget* {
        return new RecoveryKeyRestoreScreen(context.providers, context.router,
            context.arguments.value(u"initialTab"_s).toInt());
    });
}

void addEncryptionSetupGate(RootWrappers& wrappers, platform::state::ProviderContainer& providers, AppRouter& router)
{
    auto* container = &providers;
    QPointer<platform::router::Router> target = &router.router();
    wrappers.encryptionSetupGate = [container, target](QWidget* inside) -> QWidget* {
        MatrixSessionAccess* session = container->read(matrixServiceProvider);
        MatrixCryptoService& engine = container->read(e2eeProvider).engine();
        return new EncryptionSetupGateListener(inside, *session, engine, [target](const QString& location) {
            if (target)
                target->push(location);
        });
    };
}

} // namespace zv
