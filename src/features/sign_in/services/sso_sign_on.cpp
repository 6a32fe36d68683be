#include "features/sign_in/services/sso_sign_on.h"

#include "core/matrix/providers/matrix_auth_notifier.h"
#include "core/matrix/session/matrix_service.h"
#include "features/sign_in/logic/login_texts.h"
#include "platform/state/provider_container.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace zv::sign_in {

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
        co_return QString::fromUtf8(vi_texts::ssoFailed);
    auto signingIn = container->read(matrixAuthProvider).loginWithToken(baseUrl, loginToken.trimmed());
    const bool signedIn = co_await std::move(signingIn);
    if (signedIn)
        co_return std::nullopt;
    if (container) {
        const std::optional<QString> error = container->read(matrixAuthProvider).value().error;
        if (error && !error->isEmpty())
            co_return *error;
    }
    co_return QString::fromUtf8(vi_texts::ssoFailed);
}

} // namespace zv::sign_in
