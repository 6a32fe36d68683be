#pragma once

#include "platform/matrix/api/matrix_api.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>

namespace zv {

// What the server administration service needs of the Matrix service: the current client's session, the
// account data the client has cached and how many devices of a user it tracks keys for.
class MatrixAdminSession
{
public:
    virtual ~MatrixAdminSession() = default;

    // The current client's request core (homeserver and access token); null while there is no client.
    virtual std::shared_ptr<matrix::Api> api() const = 0;
    // The signed-in user id; empty without a client.
    virtual QString userId() const = 0;
    // The content of the signed-in user's account data of this type as the client holds it; none when the
    // client has none.
    virtual std::optional<nlohmann::json> cachedAccountData(const QString& type) const = 0;
    // The number of devices of the user whose keys the client tracks; 0 when none or unknown.
    virtual int trackedDeviceCount(const QString& userId) const = 0;
};

} // namespace zv
