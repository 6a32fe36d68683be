#include "features/security_setup/logic/session_owner_check.h"

#include "core/matrix/providers/matrix_session_access.h"
#include "platform/matrix/client/client.h"

namespace zv {

SessionOwnerCheck SessionOwnerCheck::capture(MatrixSessionAccess* session)
{
    SessionOwnerCheck check;
    matrix::Client* client = session ? session->currentClient() : nullptr;
    if (!client)
        return check;
    check.session_ = session;
    check.client_ = client;
    check.generation_ = session->sessionGeneration();
    check.userId_ = client->userId();
    check.deviceId_ = client->deviceId();
    check.homeserver_ = client->homeserver();
    check.captured_ = !check.userId_.isEmpty() && !check.deviceId_.isEmpty() && !check.homeserver_.isEmpty();
    return check;
}

bool SessionOwnerCheck::stillCurrent() const
{
    if (!captured_ || !session_ || !client_)
        return false;
    matrix::Client* client = session_->currentClient();
    return client == client_.data() && session_->sessionGeneration() == generation_
        && !client->accessToken().isEmpty() && client->userId() == userId_ && client->deviceId() == deviceId_
        && client->homeserver() == homeserver_;
}

} // namespace zv
