#pragma once

// The providers over a scripted session, a state container that reaches it, and real clients on their own
// stores in a temporary folder, signed in without contacting any server.

#include "core/matrix/providers/matrix_session_providers.h"
#include "host/services/registrations.h"
#include "platform/crypto/random.h"
#include "platform/http/http_client.h"
#include "platform/matrix/client/client.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"
#include "platform/state/provider_container.h"
#include "tests/core/matrix/providers/scripted_session.h"
#include "tests/core/matrix/providers/test_services.h"
#include "tests/support/run_task.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace zv::test {

class OfflineProvidersFixture : public ::testing::Test
{
protected:
    // `clientName` names the clients `offlineClient` opens.
    explicit OfflineProvidersFixture(QString clientName) : clientName_(std::move(clientName)) {}

    void SetUp() override
    {
        host::registerSqlite(registry_.registrarFor(platform::names::sqlite));
        platform::setRegistry(&registry_);
        container_.overrideWith(matrixServiceProvider,
            [this](platform::state::Ref&) -> MatrixSessionAccess* { return &session_; });
    }

    void TearDown() override
    {
        for (auto& client : clients_)
            runTask(client->dispose());
        platform::setRegistry(nullptr);
    }

    // A client on its own store, signed in as `userId` without contacting any server.
    matrix::Client* offlineClient(const QString& userId)
    {
        matrix::ClientOptions options;
        options.clientName = clientName_;
        options.databasePath = folder_.filePath(QStringLiteral("store-%1.db").arg(clients_.size()));
        options.storeKey = platform::crypto::randomBytes(32);
        options.backgroundSync = false;
        clients_.push_back(
            std::make_unique<matrix::Client>(std::move(options), std::make_shared<platform::http::HttpClient>()));
        matrix::SessionCredentials credentials;
        credentials.accessToken = QStringLiteral("offline-token");
        credentials.userId = userId;
        credentials.deviceId = QStringLiteral("OFFLINE");
        credentials.homeserver = QUrl(QStringLiteral("http://127.0.0.1:9"));
        runTask(clients_.back()->init(credentials));
        return clients_.back().get();
    }

    const QString clientName_;
    QTemporaryDir folder_;
    platform::PlatformRegistry registry_;
    std::vector<std::unique_ptr<matrix::Client>> clients_;
    ScriptedSession session_;
    // The session hands it out once a test sets `session_.rooms`; it outlives the container that may read it.
    TestRoomService rooms_;
    platform::state::ProviderContainer container_;
};

} // namespace zv::test
