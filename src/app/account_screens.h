#pragma once

#include "core/sign_in/sign_in_deployment.h"

#include <QString>
#include <QVariantMap>

class QWidget;

namespace zv {

namespace platform::router {
class Router;
}
namespace platform::state {
class ProviderContainer;
}

// The deployment settings of this build with the organisation's homeserver as the Matrix session knows it.
SignInDeployment signInDeployment();

// The screens of signing in, registering, resetting a password and scanning QR codes, built with this build's
// deployment settings and the platform's services.
QWidget* createMatrixLoginScreen(platform::state::ProviderContainer& providers, platform::router::Router* router);
// Arguments: "homeserver" (optional).
QWidget* createRegisterScreen(platform::state::ProviderContainer& providers, platform::router::Router* router,
    const QVariantMap& arguments);
// Arguments: "homeserver" (optional; the deployment's homeserver without it).
QWidget* createForgotPasswordScreen(platform::state::ProviderContainer& providers, platform::router::Router* router,
    const QVariantMap& arguments);
QWidget* createVerifyAccountScreen(platform::state::ProviderContainer& providers, platform::router::Router* router);
QWidget* createQrScannerScreen(platform::state::ProviderContainer& providers, platform::router::Router* router);
QWidget* createQrLoginScreen(platform::state::ProviderContainer& providers, platform::router::Router* router);

// Registers the six screens under their names with a screen registry (anything with
// registerScreen(name, factory) whose factory is handed the screen context).
template <class Registry>
void registerAccountScreens(Registry& screens)
{
    screens.registerScreen(QStringLiteral("MatrixLoginScreen"),
        [](const auto& context) { return createMatrixLoginScreen(context.providers, context.router); });
    screens.registerScreen(QStringLiteral("RegisterScreen"), [](const auto& context) {
        return createRegisterScreen(context.providers, context.router, context.arguments);
    });
    screens.registerScreen(QStringLiteral("ForgotPasswordScreen"), [](const auto& context) {
        return createForgotPasswordScreen(context.providers, context.router, context.arguments);
    });
    screens.registerScreen(QStringLiteral("VerifyAccountScreen"),
        [](const auto& context) { return createVerifyAccountScreen(context.providers, context.router); });
    screens.registerScreen(QStringLiteral("QrScannerScreen"),
        [](const auto& context) { return createQrScannerScreen(context.providers, context.router); });
    screens.registerScreen(QStringLiteral("QrLoginScreen"),
        [](const auto& context) { return createQrLoginScreen(context.providers, context.router); });
}

} // namespace zv
