#include "core/matrix/providers/session_client_facts.h"

#include "core/matrix/providers/matrix_session_access.h"
#include "platform/matrix/client/client.h"

namespace zv {

ClientIdentity clientIdentity(const matrix::Client* client)
{
    if (!client)
        return {};
    return ClientIdentity{
        .userId = client->userId(),
        .deviceId = client->deviceId(),
        .homeserver = client->homeserver(),
        .hasAccessToken = !client->accessToken().isEmpty(),
    };
}

ClientIdentity currentClientIdentity(const MatrixSessionAccess* session)
{
    return clientIdentity(session ? session->currentClient() : nullptr);
}

QObject* clientObject(matrix::Client* client)
{
    return client;
}

QMetaObject::Connection onSyncCycleSettled(matrix::Client* client, QObject* context, std::function<void()> onSettled)
{
    if (!client || !context)
        return {};
    return QObject::connect(client, &matrix::Client::syncStatusChanged, context,
        [onSettled = std::move(onSettled)](const matrix::SyncStatusUpdate& update) {
            if (update.status == matrix::SyncStatus::Finished || update.status == matrix::SyncStatus::Error)
                onSettled();
        });
}

} // namespace zv
