#pragma once

// The Matrix service over the real Secret Service (under a service name of
// this test alone), a real preferences file and real SQLite files in the test's private folders.
#include "core/matrix/accounts/matrix_database_helper.h"
#include "core/matrix/accounts/matrix_secure_store.h"
#include "core/matrix/session/matrix_service.h"
#include "core/matrix/session/matrix_session_hooks.h"
#include "host/services/keychain_secure_storage.h"
#include "host/services/registrations.h"
#include "platform/http/http_client.h"
#include "platform/matrix/api/auth_api.h"
#include "platform/matrix/api/matrix_exception.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"
#include "platform/securestore/secure_store.h"
#include "tests/support/homeserver.h"
#include "tests/support/run_task.h"
#include "tests/support/wait_until.h"

#include <QCoreApplication>
#include <QDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace zv::test {

// Whether the test homeserver still accepts the access token.
inline bool tokenWorks(const QString& accessToken)
{
    matrix::Api api(std::make_shared<platform::http::HttpClient>(), homeserverUrl(), accessToken);
    try {
        runTask(matrix::whoami(api));
        return true;
    } catch (const matrix::MatrixException& error) {
        EXPECT_EQ(error.status(), 401);
        return false;
    }
}

class MatrixSessionFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host::registerSqlite(registry_.registrarFor(platform::names::sqlite));
        host::registerPreferences(registry_.registrarFor(platform::names::preferences));
        registry_.registrarFor(platform::names::secureStorage)
            .provide(std::make_shared<host::KeychainSecureStorage>(serviceName_));
        platform::setRegistry(&registry_);
        QDir(MatrixDatabaseHelper::directory()).removeRecursively();
    }

    void TearDown() override
    {
        services_.clear();
        platform::SecureStore secrets;
        for (const QString& key : runTask(secrets.listKeys(QString())))
            runTask(secrets.remove(key));
        QDir(MatrixDatabaseHelper::directory()).removeRecursively();
        platform::setRegistry(nullptr);
    }

    // A service as one run of the application has it; a second call is the next run on the same machine.
    MatrixService& startService(std::shared_ptr<MatrixSessionHooks> hooks = nullptr)
    {
        MatrixService::Dependencies dependencies;
        dependencies.defaultHomeserverUrl = defaultHomeserver_;
        dependencies.hooks = std::move(hooks);
        services_.push_back(std::make_unique<MatrixService>(std::move(dependencies)));
        return *services_.back();
    }

    // A service of its own signed in as the user on the test homeserver, as one installation would be.
    MatrixService& startSignedIn(const TestUser& user)
    {
        MatrixService& service = startService();
        runTask(service.initialize());
        runTask(service.loginWithPassword(homeserverUrl().toString(), user.password, user.userId),
            std::chrono::seconds(60));
        EXPECT_TRUE(service.isLoggedIn());
        return service;
    }

    // Ends a run: the service goes with its client, as when the process quits.
    void stopService(MatrixService& service)
    {
        std::erase_if(services_, [&](const auto& owned) { return owned.get() == &service; });
    }


    QStringList keyringKeys()
    {
        platform::SecureStore secrets;
        return runTask(secrets.listKeys(QString()));
    }

    // What a signed-out machine may still hold: the account list (empty), the key of the shared database
    // used while no account is known with that database itself, and the receipt stores' purge counters (no
    // secrets; they keep sessions opened before a purge from writing after it).
    void expectNothingOfTheAccountLeft()
    {
        for (const QString& key : keyringKeys()) {
            EXPECT_TRUE(key == u"vanu_matrix_accounts_list"_qs || key == u"vanu_matrix_pickle_key"_qs
                || key.startsWith(u"vanu_receipts_generation_v1_"_qs))
                << key.toStdString();
        }
        EXPECT_TRUE(runTask(MatrixSecureStore::instance().getAccounts()).isEmpty());
        for (const QString& file : databaseFiles())
            EXPECT_TRUE(file.startsWith(u"vanu_matrix_db.db"_qs)) << file.toStdString();
    }

    static QStringList databaseFiles()
    {
        return QDir(MatrixDatabaseHelper::directory()).entryList(QDir::Files);
    }

    QString defaultHomeserver_ = u"https://hs.invalid"_qs;
    const QString serviceName_ = u"ZentrivoSessionTest-"_qs + QUuid::createUuid().toString(QUuid::WithoutBraces);
    platform::PlatformRegistry registry_;
    std::vector<std::unique_ptr<MatrixService>> services_;
};

} // namespace zv::test
