#pragma once

// What the room state benchmarks share: a client signed in on a fresh store in `folder`, whose every request the
// interceptor answers in place of a homeserver, and whose sync runs only when the benchmark asks for it.

#include "platform/crypto/random.h"
#include "platform/http/http_client.h"
#include "platform/http/http_interceptor.h"
#include "platform/matrix/client/client.h"
#include "tests/support/run_task.h"

#include <QString>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

namespace zv::bench {

inline std::unique_ptr<matrix::Client> signedInClient(const QTemporaryDir& folder,
    std::shared_ptr<platform::http::HttpInterceptor> homeserver, const QString& name, const QString& userId,
    const QString& deviceId)
{
    auto http = std::make_shared<platform::http::HttpClient>();
    http->addInterceptor(std::move(homeserver));
    matrix::ClientOptions options;
    options.clientName = name;
    options.databasePath = folder.filePath(QStringLiteral("store.db"));
    options.storeKey = platform::crypto::randomBytes(32);
    options.backgroundSync = false;
    auto client = std::make_unique<matrix::Client>(std::move(options), std::move(http));
    matrix::SessionCredentials credentials;
    credentials.accessToken = QStringLiteral("token");
    credentials.userId = userId;
    credentials.deviceId = deviceId;
    credentials.homeserver = QUrl(QStringLiteral("https://bench.example.org"));
    test::runTask(client->init(credentials));
    return client;
}

} // namespace zv::bench
