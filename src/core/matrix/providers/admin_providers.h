#pragma once

#include "core/matrix/matrix_admin_session.h"
#include "core/matrix/server/matrix_admin_service.h"
#include "platform/state/future_provider.h"
#include "platform/state/provider.h"

namespace matrix {
class Client;
}

namespace zv {

class MatrixSessionAccess;

// The administration service's view of the Matrix session: the current client's request core, user id,
// cached account data and the devices its encryption tracks.
class SessionAdminAccess final : public MatrixAdminSession
{
public:
    explicit SessionAdminAccess(MatrixSessionAccess& session);

    std::shared_ptr<matrix::Api> api() const override;
    QString userId() const override;
    std::optional<nlohmann::json> cachedAccountData(const QString& type) const override;
    int trackedDeviceCount(const QString& userId) const override;

private:
    matrix::Client* signedInClient() const;

    MatrixSessionAccess& session_;
};

// The one administration service of the process, made on first use over the application's session (every
// caller shares it, with its record map and its memory of refused tokens). The social service and the contact
// merges join it through MatrixAdminService::attachNeighbours once they exist.
MatrixAdminService& sharedMatrixAdminService();

// The shared administration service (never null).
extern const platform::state::Provider<MatrixAdminService*> matrixAdminServiceProvider;
// Whether the signed-in user is a system administrator, asked again whenever the session state, the signed-in
// user or the developer-mode switch changes. The server decides; the switch itself grants nothing.
extern const platform::state::FutureProvider<AdminRoleStatus> systemAdminRoleProvider;

} // namespace zv
