#include "app/account_screens.h"

#include "core/matrix/session/matrix_service.h"
#include "core/sign_in/sign_in_deployment.h"
#include "core/ui_logic/message_link_policy.h"
#include "features/matrix_login/screens/matrix_login_screen.h"
#include "features/password_reset/screens/forgot_password_screen.h"
#include "features/password_reset/screens/verify_account_screen.h"
#include "features/qr_scanner/screens/qr_login_screen.h"
#include "features/qr_scanner/screens/qr_scanner_screen.h"
#include "features/registration/screens/register_screen.h"
#include "platform/qr/qr_scanner_service.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"

#include <QDebug>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

std::shared_ptr<platform::QrScannerService> qrScanner()
{
    try {
        return platform::registry().require<platform::QrScannerService>(platform::names::qrScanner);
    } catch (const platform::PlatformServiceMissing& missing) {
        qWarning().noquote() << u"⚠️ [QrScanner] "_s + QString::fromUtf8(missing.what());
    }
    return nullptr;
}

} // namespace

SignInDeployment signInDeployment()
{
    return SignInDeployment::fromBuild(MatrixService::instance().defaultHomeserverUrl());
}

QWidget* createMatrixLoginScreen(platform::state::ProviderContainer& providers, platform::router::Router* router)
{
    return new MatrixLoginScreen(providers, router, signInDeployment().publicHomeserverHost);
}

QWidget* createRegisterScreen(platform::state::ProviderContainer& providers, platform::router::Router* router,
    const QVariantMap& arguments)
{
    const SignInDeployment settings = signInDeployment();
    std::optional<QString> homeserver;
    if (arguments.contains(u"homeserver"_s))
        homeserver = arguments.value(u"homeserver"_s).toString();
    return new RegisterScreen(providers, router,
        {settings.publicHomeserverHost, settings.termsUrl(), settings.privacyUrl()}, homeserver);
}

QWidget* createForgotPasswordScreen(platform::state::ProviderContainer& providers, platform::router::Router* router,
    const QVariantMap& arguments)
{
    // The sign-in screen hands over the homeserver it holds, so that the reset goes to the same server.
    const QString homeserver = arguments.value(u"homeserver"_s).toString().trimmed();
    return new ForgotPasswordScreen(providers, router,
        homeserver.isEmpty() ? signInDeployment().defaultHomeserverUrl : homeserver);
}

QWidget* createVerifyAccountScreen(platform::state::ProviderContainer& providers, platform::router::Router* router)
{
    return new VerifyAccountScreen(providers, router);
}

QWidget* createQrScannerScreen(platform::state::ProviderContainer& providers, platform::router::Router* router)
{
    return new QrScannerScreen(providers, router, qrScanner(), MessageLinkPolicy::permalinkHost());
}

QWidget* createQrLoginScreen(platform::state::ProviderContainer& providers, platform::router::Router* router)
{
    return new QrLoginScreen(providers, router);
}

} // namespace zv
