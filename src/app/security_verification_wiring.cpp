#include "app/security_verification_wiring.h"

#include "app/app_router.h"
#include "app/screen_registry.h"
#include "core/l10n/l10n.h"
#include "core/l10n/l10n_providers.h"
#include "core/matrix/providers/e2ee_notifier.h"
#include "features/security_verification/logic/verification_route_extra.h"
#include "features/security_verification/screens/device_verification_emoji_screen.h"
#include "features/security_verification/screens/device_verification_qr_screen.h"
#include "features/security_verification/widgets/verification_listener.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"

#include <QPointer>

#include <QCoro/QCoroTask>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

std::shared_ptr<VerificationCoordinator> coordinatorOf(const QVariantMap& arguments)
{
    return arguments.value(u"coordinator"_s).value<std::shared_ptr<VerificationCoordinator>>();
}

QCoro::Task<void> replacePage(QPointer<platform::router::Router> router, std::shared_ptr<VerificationCoordinator> coordinator)
{
    if (!router)
        co_return;
    auto replacing = router->pushReplacement(u"/device-verification"_s, QVariant::fromValue(coordinator));
    co_await std::move(replacing);
}

} // namespace

void registerSecurityVerificationScreens(ScreenRegistry& screens)
{
    screens.registerScreen(u"DeviceVerificationEmojiScreen"_s, [](const ScreenContext& context) -> QWidget* {
        const QString deviceId = context.arguments.value(u"deviceId"_s).toString();
        return new DeviceVerificationEmojiScreen(deviceId.isEmpty() ? std::nullopt : std::optional(deviceId),
            coordinatorOf(context.arguments), VerificationScreenEngine::ofNotifier(context.providers.read(e2eeProvider)), context.router,
            verificationLanguageFor(context.providers.read(l10nProvider)->languageCode()));
    });
    screens.registerScreen(u"DeviceVerificationQrScreen"_s, [](const ScreenContext& context) -> QWidget* {
        QPointer<platform::router::Router> router(context.router);
        return new DeviceVerificationQrScreen(coordinatorOf(context.arguments), context.router,
            [router](std::shared_ptr<VerificationCoordinator> coordinator) { replacePage(router, std::move(coordinator)); });
    });
}

void addVerificationListener(RootWrappers& wrappers, AppRouter& router)
{
    QPointer<AppRouter> app(&router);
    wrappers.verificationListener = [app](QWidget* inside) -> QWidget* {
        return new VerificationListener(inside, VerificationListener::Dependencies{
            .service = nullptr,
            .router = [app]() -> platform::router::Router* { return app ? &app->router() : nullptr; },
        });
    };
}

} // namespace zv
