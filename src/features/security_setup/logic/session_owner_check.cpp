#include "features/security_setup/logic/session_owner_check.h"

#include "core/matrix/providers/matrix_session_access.h"
#include "core/matrix/providers/session_client_facts.h"

namespace zv {

SessionOwnerCheck SessionOwnerCheck::capture(MatrixSessionAccess* session)
{
    SessionOwnerCheck check;
    matrix::Client* client = session ? session->currentClient() : nullptr;
    if (!client)
        return check;
    const ClientIdentity identity = clientIdentity(client);
    check.session_ = session;
    check.client_ = clientObject(client);
    check.generation_ = session->sessionGeneration();
    check.userId_ = identity.userId;
    check.deviceId_ = identity.deviceId;
    check.homeserver_ = identity.homeserver;
    check.captured_ = !check.userId_.isEmpty() && !check.deviceId_.isEmpty() && !check.homeserver_.isEmpty();
    return check;
}

bool SessionOwnerCheck::stillCurrent() const
{
    if (!captured_ || !session_ || !client_)
        return false;
    matrix::Client* client = session_->currentClient();
    const ClientIdentity identity = clientIdentity(client);
    return clientObject(client) == client_.data() && session_->sessionGeneration() == generation_
        && identity.hasAccessToken && identity.userId == userId_ && identity.deviceId == deviceId_
        && identity.homeserver == homeserver_;
}

} // namespace zv
