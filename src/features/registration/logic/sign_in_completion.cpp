#include "features/registration/logic/sign_in_completion.h"

#include "core/matrix/providers/matrix_auth_notifier.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "shared/widgets/scaffold/web_nav_section.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace zv {

void leaveSignInForMainShell(platform::state::ProviderContainer& providers, platform::router::Router* router)
{
    providers.read(webSelectedRoomProvider).set(std::nullopt);
    providers.read(webActiveSectionProvider).set(WebNavSection::allChats);
    if (router)
        router->go(u"/"_s);
}

QCoro::Task<bool> registerInPlace(platform::state::ProviderContainer& providers, QString homeserverUrl,
    QString password, QString username)
{
    QPointer<MatrixAuthNotifier> auth(&providers.read(matrixAuthProvider));
    auto registering = auth->registerAccount(std::move(homeserverUrl), std::move(password), username.trimmed());
    co_return co_await registering;
}

} // namespace zv
