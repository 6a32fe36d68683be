#pragma once

// Clients of the local test homeserver for the services built on the Matrix session: each on its own store
// file in a temporary folder (with the preferences file beside them), opened on a registered user's own
// session, so that the user's registration device is the client's device.

#include "host/services/registrations.h"
#include "host/services/settings_preferences.h"
#include "platform/crypto/random.h"
#include "platform/http/http_client.h"
#include "platform/http/http_interceptor.h"
#include "platform/matrix/client/client.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"

#include "tests/support/homeserver.h"
#include "tests/support/run_task.h"

#include <QTemporaryDir>

#include <memory>
#include <stdexcept>
#include <vector>

namespace zv::test {

class SignedInClients
{
public:
    SignedInClients()
    {
        if (!folder_.isValid())
            throw std::runtime_error("no temporary folder");
        host::registerSqlite(registry_.registrarFor(platform::names::sqlite));
        platform::setRegistry(&registry_);
        preferences_ = std::make_shared<host::SettingsPreferences>(folder_.filePath(QStringLiteral("preferences.ini")));
    }

    ~SignedInClients()
    {
        for (auto& client : clients_)
            runTask(client->dispose());
        platform::setRegistry(nullptr);
    }

    SignedInClients(const SignedInClients&) = delete;
    SignedInClients& operator=(const SignedInClients&) = delete;

    // A client that sends through `interceptor` (when given); logged in on the user's session, or logged out
    // without a user. It does not sync by itself.
    matrix::Client* open(const TestUser* user, std::shared_ptr<platform::http::HttpInterceptor> interceptor = nullptr)
    {
        auto http = std::make_shared<platform::http::HttpClient>();
        if (interceptor)
            http->addInterceptor(std::move(interceptor));
        matrix::ClientOptions options;
        options.clientName = QStringLiteral("session services test");
        options.databasePath = folder_.filePath(QStringLiteral("store-%1.db").arg(clients_.size()));
        options.storeKey = platform::crypto::randomBytes(32);
        options.backgroundSync = false;
        clients_.push_back(std::make_unique<matrix::Client>(std::move(options), std::move(http)));
        matrix::Client* client = clients_.back().get();
        if (!user) {
            runTask(client->init());
            return client;
        }
        matrix::SessionCredentials credentials;
        credentials.accessToken = user->accessToken;
        credentials.userId = user->userId;
        credentials.deviceId = user->deviceId;
        credentials.homeserver = homeserverUrl();
        runTask(client->init(credentials));
        return client;
    }

    // Destroys the client at once, without disposing of its session first, as a closed window's session goes
    // while its requests may still be out.
    void destroy(matrix::Client* client)
    {
        std::erase_if(clients_, [client](const std::unique_ptr<matrix::Client>& held) { return held.get() == client; });
    }

    const std::shared_ptr<host::SettingsPreferences>& preferences() const { return preferences_; }

private:
    QTemporaryDir folder_;
    platform::PlatformRegistry registry_;
    std::shared_ptr<host::SettingsPreferences> preferences_;
    std::vector<std::unique_ptr<matrix::Client>> clients_;
};

} // namespace zv::test
