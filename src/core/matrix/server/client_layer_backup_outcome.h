#pragma once

#include "core/matrix/crypto_request_guards.h"

namespace zv {

// Hands what the request layer sees of key-backup fetches to the client layer's per-run outcome: a fetch
// made inside a BackupRequestOutcome run carries the run in its request context, so the status or failure
// reaches that run's outcome; any other request is ignored there.
class ClientLayerBackupOutcome final : public BackupRequestOutcomeSink
{
public:
    void status(const platform::http::HttpRequest& request, int statusCode) override;
    void failed(const platform::http::HttpRequest& request) override;
};

} // namespace zv
