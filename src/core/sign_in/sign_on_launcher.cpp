#include "core/sign_in/sign_on_launcher.h"

#include "core/matrix/providers/matrix_auth_notifier.h"
#include "core/matrix/session/matrix_service.h"
#include "platform/state/provider_container.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

QString signOnFailedText()
{
    return u"Đăng nhập SSO không thành công."_s;
}

} // namespace

QUrl signOnAuthorisationUrl(const QUrl& redirectUrl, const SignOnRequest& request)
{
    return QUrl(MatrixService::getSsoRedirectUrl(redirectUrl.toString(QUrl::FullyEncoded), request.baseUrl,
                                                 request.identityProvider));
}

QCoro::Task<std::optional<QString>> signInWithLoginToken(platform::state::ProviderContainer* providers,
                                                         QString baseUrl, QString loginToken)
{
    QPointer<platform::state::ProviderContainer> container(providers);
    if (!container)
        co_return signOnFailedText();
    auto signingIn = container->read(matrixAuthProvider).loginWithToken(baseUrl, loginToken.trimmed());
    const bool signedIn = co_await std::move(signingIn);
    if (signedIn)
        co_return std::nullopt;
    if (container) {
        const std::optional<QString> error = container->read(matrixAuthProvider).value().error;
        if (error && !error->isEmpty())
            co_return *error;
    }
    co_return signOnFailedText();
}

} // namespace zv
