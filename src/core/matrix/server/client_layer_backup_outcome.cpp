#include "core/matrix/server/client_layer_backup_outcome.h"

#include "platform/matrix/e2ee/backup_request_outcome.h"

namespace zv {

void ClientLayerBackupOutcome::status(const platform::http::HttpRequest& request, int statusCode)
{
    matrix::e2ee::BackupRequestOutcome::recordStatus(request, statusCode);
}

void ClientLayerBackupOutcome::failed(const platform::http::HttpRequest& request)
{
    matrix::e2ee::BackupRequestOutcome::recordFailure(request);
}

} // namespace zv
