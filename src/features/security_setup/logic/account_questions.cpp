#include "features/security_setup/logic/account_questions.h"

#include "core/matrix/providers/e2ee_notifier.h"
#include "core/matrix/providers/matrix_session_providers.h"
#include "platform/state/provider_container.h"

namespace zv {

QCoro::Task<bool> accountMayHaveExistingKeys(platform::state::ProviderContainer& providers)
{
    try {
        ExistingKeysGuard guard = providers.read(existingKeysGuardProvider);
        auto asking = guard();
        const bool answer = co_await std::move(asking);
        co_return answer;
    } catch (...) {
    }
    co_return true;
}

QCoro::Task<bool> signedInThroughSingleSignOn(platform::state::ProviderContainer& providers)
{
    try {
        MatrixSessionAccess* session = providers.read(matrixServiceProvider);
        auto asking = session->isSsoSession();
        const bool answer = co_await std::move(asking);
        co_return answer;
    } catch (...) {
    }
    co_return false;
}

} // namespace zv
