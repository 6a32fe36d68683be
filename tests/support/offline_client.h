#pragma once

// A real client on its own SQLite store, holding a session at a homeserver it does not ask anything of until a
// test makes it: the fault server, in tests that script the homeserver's answers, or nothing at all, in tests
// that seed the store themselves. It does not sync by itself. The caller registers SQLite with the platform
// registry first and disposes the client at the end.

#include "platform/crypto/random.h"
#include "platform/http/http_client.h"
#include "platform/matrix/client/client.h"
#include "tests/support/run_task.h"

#include <QString>
#include <QUrl>

#include <memory>

namespace zv::test {

inline std::unique_ptr<matrix::Client> openOfflineClient(const QString& databasePath, const QUrl& homeserver,
                                                         const QString& userId, const QString& clientName)
{
    matrix::ClientOptions options;
    options.clientName = clientName;
    options.databasePath = databasePath;
    options.storeKey = platform::crypto::randomBytes(32);
    options.backgroundSync = false;
    auto client = std::make_unique<matrix::Client>(std::move(options), std::make_shared<platform::http::HttpClient>());
    matrix::SessionCredentials credentials;
    credentials.accessToken = QStringLiteral("token");
    credentials.userId = userId;
    credentials.deviceId = QStringLiteral("DEVICE");
    credentials.homeserver = homeserver;
    runTask(client->init(credentials));
    return client;
}

} // namespace zv::test
