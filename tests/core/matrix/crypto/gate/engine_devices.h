#pragma once

// Devices of test accounts on the local homeserver, each a client on its own SQLite file with the encryption
// engine bound to it as its session, and the real keyring (under a service name of this test alone) as the
// engine's vault. Every request of a device passes its RequestWatch, which counts requests by path and can
// hold chosen paths back, as a server that stopped answering would.
#include "core/matrix/accounts/matrix_secure_store.h"
#include "core/matrix/crypto/matrix_crypto_service.h"
#include "core/services/app_log_service.h"
#include "host/services/keychain_secure_storage.h"
#include "host/services/registrations.h"
#include "platform/crypto/random.h"
#include "platform/http/http_client.h"
#include "platform/http/http_interceptor.h"
#include "platform/matrix/client/client.h"
#include "platform/securestore/secure_store.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"
#include "tests/support/homeserver.h"
#include "tests/support/run_task.h"
#include "tests/support/secret_storage_setup.h"

#include <QCoro/QCoroTimer>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace zv::test {

class RequestWatch : public platform::http::HttpInterceptor
{
public:
    QStringList paths;           // every request's path, in order
    QStringList answered;        // the path of every request let through whose headers or failure came, in order
    QStringList held;            // path parts whose requests hang for `holdFor`, then fail
    std::chrono::milliseconds holdFor{30000};
    std::function<void(const QString& path)> onRequest;

    // Changes the answers of /keys/query, as a server that lies about keys would.
    std::function<void(nlohmann::json& answer)> rewriteKeyQuery;

    int count(const QString& part) const { return countIn(paths, part); }
    int answeredCount(const QString& part) const { return countIn(answered, part); }

    QCoro::Task<platform::http::HttpDecision> beforeSend(platform::http::HttpRequest& request) override
    {
        const QString path = request.url.path();
        paths.append(path);
        if (onRequest)
            onRequest(path);
        for (const QString& part : held) {
            if (path.contains(part)) {
                co_await QCoro::sleepFor(holdFor);
                co_return platform::http::HttpDecision::refuse(QStringLiteral("the server stopped answering"));
            }
        }
        co_return platform::http::HttpDecision::proceed();
    }

    void onFailure(const platform::http::HttpRequest& request, std::exception_ptr) override
    {
        answered.append(request.url.path());
    }

private:
    static int countIn(const QStringList& list, const QString& part)
    {
        return static_cast<int>(std::count_if(list.begin(), list.end(),
            [&](const QString& path) { return path.contains(part); }));
    }

public:

    QCoro::Task<void> afterHeaders(const platform::http::HttpRequest& request,
        platform::http::HttpStreamedResponse& response) override
    {
        answered.append(request.url.path());
        if (!rewriteKeyQuery || !request.url.path().endsWith(QStringLiteral("/keys/query")) || !response.isSuccess())
            co_return;
        platform::http::HttpResponse whole = co_await platform::http::readAll(std::move(response));
        nlohmann::json answer = nlohmann::json::parse(whole.body.toStdString());
        rewriteKeyQuery(answer);
        whole.body = QByteArray::fromStdString(answer.dump());
        whole.headers.remove("Content-Length");
        response = platform::http::toStreamed(std::move(whole));
    }
};

// One device: a client, what it sent, and the engine whose session holds that client, with the keyring of
// the machine it runs on as the engine's vault.
struct EngineDevice {
    std::unique_ptr<matrix::Client> client;
    std::shared_ptr<RequestWatch> requests = std::make_shared<RequestWatch>();
    std::shared_ptr<MatrixSecureStore> vault;
    std::unique_ptr<MatrixCryptoService> engine;
    // What the engine's session answers; a test signs out or switches by changing them.
    matrix::Client* current = nullptr;
    qint64 generation = 1;
};

class EngineDevicesFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.isValid());
        host::registerSqlite(registry_.registrarFor(platform::names::sqlite));
        host::registerPreferences(registry_.registrarFor(platform::names::preferences));
        registry_.registrarFor(platform::names::secureStorage)
            .provide(std::make_shared<host::KeychainSecureStorage>(serviceName_));
        platform::setRegistry(&registry_);
    }

    void TearDown() override
    {
        for (auto& device : devices_) {
            device->engine->forgetClient(device->client.get());
            device->engine.reset();
            runTask(device->client->dispose());
        }
        devices_.clear();
        vaults_.clear();
        for (const QString& service : keyrings_) {
            platform::SecureStore secrets(std::make_shared<host::KeychainSecureStorage>(service));
            for (const QString& key : runTask(secrets.listKeys(QString())))
                runTask(secrets.remove(key));
        }
        platform::setRegistry(nullptr);
    }

    // The keyring of one machine (a new one for -1); a machine holds one device per account.
    std::shared_ptr<MatrixSecureStore> machineVault(int machine)
    {
        if (machine >= 0 && machine < static_cast<int>(vaults_.size()))
            return vaults_[static_cast<size_t>(machine)];
        keyrings_.append(serviceName_ + u'-' + QString::number(keyrings_.size()));
        vaults_.push_back(std::make_shared<MatrixSecureStore>(
            platform::SecureStore(std::make_shared<host::KeychainSecureStorage>(keyrings_.back())), nullptr,
            MatrixSecureStore::AccountDataStores{}));
        return vaults_.back();
    }

    // A device of `user` on a machine of its own (or on `machine`, to start a device again as the next run of
    // the application there): its registration session when `newSession` is false, else a new sign-in. Its
    // encryption is started as after a sign-in.
    EngineDevice& openDevice(const TestUser& user, bool newSession = false, bool encrypted = true, int machine = -1)
    {
        auto device = std::make_unique<EngineDevice>();
        device->vault = machineVault(machine);
        device->engine = std::make_unique<MatrixCryptoService>(device->vault.get());
        auto http = std::make_shared<platform::http::HttpClient>();
        http->addInterceptor(device->requests);
        matrix::ClientOptions options;
        options.clientName = QStringLiteral("engine test");
        options.databasePath = folder_.filePath(QStringLiteral("device-%1.db").arg(devices_.size()));
        options.storeKey = platform::crypto::randomBytes(32);
        options.backgroundSync = false;
        device->client = std::make_unique<matrix::Client>(std::move(options), std::move(http));
        if (newSession) {
            runTask(device->client->init());
            runTask(device->client->loginWithPassword(homeserverUrl(), user.localpart, user.password),
                std::chrono::seconds(60));
        } else {
            matrix::SessionCredentials credentials;
            credentials.accessToken = user.accessToken;
            credentials.userId = user.userId;
            credentials.deviceId = user.deviceId;
            credentials.homeserver = homeserverUrl();
            runTask(device->client->init(credentials));
        }
        EngineDevice* raw = device.get();
        raw->current = raw->client.get();
        raw->engine->bindSession({
            .currentClient = [raw] { return raw->current; },
            .sessionGeneration = [raw] { return raw->generation; },
        });
        if (encrypted)
            runTask(raw->engine->initializeEncryption(raw->client.get()), std::chrono::seconds(60));
        devices_.push_back(std::move(device));
        return *raw;
    }

    // Secret storage, cross-signing and the key backup, set up from the device through its engine.
    static void setUpEverything(EngineDevice& device)
    {
        matrix::Client* client = device.client.get();
        matrix::e2ee::SecretStorageBootstrap bootstrap(client->sharedApi(), *device.engine->cryptoMachine(client),
            *device.engine->keyBackup(client), device.engine->secretSharing(client));
        runTask(bootstrap.run(matrix::e2ee::BootstrapHandler(&answerYesToSetUp)), std::chrono::seconds(60));
        runTask(client->oneShotSync(std::chrono::seconds(10)), std::chrono::seconds(30));
    }

    QTemporaryDir folder_;
    const QString serviceName_ = QStringLiteral("ZentrivoEngineTest-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    platform::PlatformRegistry registry_;
    std::vector<std::unique_ptr<EngineDevice>> devices_;
    QStringList keyrings_;
    std::vector<std::shared_ptr<MatrixSecureStore>> vaults_;
};

// The log lines with this tag (and text part) written since the log was last cleared.
inline QStringList logLines(const QString& tag, const QString& part = {})
{
    QStringList lines;
    for (const LogEntry& entry : AppLogService::logs()) {
        if (entry.tag == tag && entry.message.contains(part))
            lines.append(entry.message);
    }
    return lines;
}

} // namespace zv::test
