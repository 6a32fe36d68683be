#include "core/matrix/providers/admin_providers.h"

#include "core/l10n/l10n_providers.h"
#include "core/matrix/providers/matrix_service_session_access.h"
#include "core/matrix/providers/matrix_session_providers.h"
#include "core/matrix/session/matrix_service.h"
#include "core/matrix/social_service/matrix_social_service.h"
#include "core/utils/contact_interaction_utils.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/room_list.h"
#include "platform/matrix/store/crypto_store.h"
#include "platform/matrix/store/matrix_store.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"

#include <QUrl>

namespace zv {

SessionAdminAccess::SessionAdminAccess(MatrixSessionAccess& session)
    : session_(session)
{
}

matrix::Client* SessionAdminAccess::signedInClient() const
{
    matrix::Client* client = session_.currentClient();
    return client && client->isLogged() ? client : nullptr;
}

std::shared_ptr<matrix::Api> SessionAdminAccess::api() const
{
    matrix::Client* client = signedInClient();
    return client ? client->sharedApi() : nullptr;
}

QString SessionAdminAccess::userId() const
{
    matrix::Client* client = signedInClient();
    return client ? client->userId() : QString();
}

std::optional<nlohmann::json> SessionAdminAccess::cachedAccountData(const QString& type) const
{
    matrix::Client* client = signedInClient();
    if (!client)
        return std::nullopt;
    return client->rooms().accountData(type);
}

int SessionAdminAccess::trackedDeviceCount(const QString& userId) const
{
    matrix::Client* client = signedInClient();
    if (!client)
        return 0;
    return static_cast<int>(client->store().crypto().devices(userId).size());
}

MatrixAdminService& sharedMatrixAdminService()
{
    static MatrixAdminService service([] {
        MatrixAdminServiceDependencies dependencies;
        dependencies.session = std::make_shared<SessionAdminAccess>(MatrixServiceSessionAccess::instance());
        try {
            dependencies.preferences =
                platform::registry().service<platform::PreferencesService>(platform::names::preferences);
        } catch (const platform::PlatformServiceMissing&) {
            // No preferences: the records live in memory and in account data only.
        }
        dependencies.defaultHomeserverUrl = QUrl(MatrixService::instance().defaultHomeserverUrl());
        return dependencies;
    }());
    static const bool attached = [] {
        service.attachNeighbours(
            MatrixSocialService::instance().profileService(), std::make_shared<ContactInteractionFields>());
        return true;
    }();
    (void)attached;
    return service;
}

const platform::state::Provider<MatrixAdminService*> matrixAdminServiceProvider(
    [](platform::state::Ref&) { return &sharedMatrixAdminService(); });

const platform::state::FutureProvider<AdminRoleStatus> systemAdminRoleProvider(
    [](platform::state::Ref& ref) -> QCoro::Task<AdminRoleStatus> {
        ref.watch(matrixCurrentStateProvider);
        ref.watch(currentUserIdProvider);
        ref.watch(developerModeProvider);
        MatrixAdminService* service = ref.watch(matrixAdminServiceProvider);
        auto checking = service->checkCurrentUserAdminStatus();
        const AdminRoleStatus status = co_await std::move(checking);
        co_return status;
    });

} // namespace zv
