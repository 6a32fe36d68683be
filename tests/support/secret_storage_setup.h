#pragma once

#include "platform/crypto/random.h"
#include "platform/http/http_client.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/e2ee/backup_manager.h"
#include "platform/matrix/e2ee/client_encryption.h"
#include "platform/matrix/e2ee/secret_storage_bootstrap.h"
#include "platform/matrix/e2ee/verification.h"
#include "platform/matrix/store/matrix_store.h"
#include "tests/support/homeserver.h"
#include "tests/support/run_task.h"
#include "tests/support/wait_until.h"

#include <QCoro/QCoroTask>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace zv::test {

// Answers yes to setting up cross-signing and the key backup, the questions of a device that has neither.
inline QCoro::Task<matrix::e2ee::BootstrapAnswer> answerYesToSetUp(matrix::e2ee::BootstrapStatus status)
{
    using matrix::e2ee::BootstrapStep;
    matrix::e2ee::BootstrapAnswer answer;
    answer.yes = status.step == BootstrapStep::AskSetUpCrossSigning || status.step == BootstrapStep::AskSetUpBackup;
    co_return answer;
}

// A device of a test user outside the services under test: its own client on a store in a temporary folder,
// signed in with the password (a new device), with its encryption started and a key backup manager.
struct EncryptedTestDevice {
    QTemporaryDir folder;
    std::unique_ptr<matrix::Client> client;
    std::unique_ptr<matrix::e2ee::ClientEncryption> encryption;
    std::unique_ptr<matrix::e2ee::BackupManager> backup;

    void signIn(const TestUser& user, const QString& name)
    {
        matrix::ClientOptions options;
        options.clientName = name;
        options.databasePath = folder.filePath(name + QStringLiteral(".db"));
        options.storeKey = platform::crypto::randomBytes(32);
        client = std::make_unique<matrix::Client>(std::move(options), std::make_shared<platform::http::HttpClient>());
        runTask(client->loginWithPassword(homeserverUrl(), user.localpart, user.password));
        encryption = std::make_unique<matrix::e2ee::ClientEncryption>(*client, platform::crypto::randomBytes(32));
        runTask(encryption->start());
        backup = std::make_unique<matrix::e2ee::BackupManager>(client->sharedApi(), client->store().crypto(),
                                                               encryption->machine());
    }

    void stop()
    {
        backup.reset();
        encryption.reset();
        if (client)
            runTask(client->dispose());
        client.reset();
    }
};

// Sets up secret storage, cross-signing and the key backup from `client`'s device, which then holds every secret.
inline void setUpEverySecret(matrix::Client& client, matrix::e2ee::ClientEncryption& encryption,
                             matrix::e2ee::BackupManager& backup)
{
    matrix::e2ee::SecretStorageBootstrap bootstrap(client.sharedApi(), encryption.machine(), backup,
                                                   &encryption.secrets());
    runTask(bootstrap.run(matrix::e2ee::BootstrapHandler(&answerYesToSetUp)), std::chrono::seconds(60));
}

// Takes a requested verification to its end by emoji, as two people who see the same emoji would: `incoming`
// accepts, `outgoing` chooses SAS, both show the same numbers and both confirm them. Check it with
// ASSERT_NO_FATAL_FAILURE.
inline void confirmSasOnBothSides(matrix::e2ee::KeyVerification& outgoing, matrix::e2ee::KeyVerification& incoming)
{
    using matrix::e2ee::KeyVerificationState;
    using namespace std::chrono_literals;
    runTask(incoming.acceptVerification());
    ASSERT_TRUE(waitUntil([&] { return outgoing.state() == KeyVerificationState::askChoice; }, 30s));
    runTask(outgoing.continueVerification(QStringLiteral("m.sas.v1")));
    ASSERT_TRUE(waitUntil([&] {
        return outgoing.state() == KeyVerificationState::askSas && incoming.state() == KeyVerificationState::askSas;
    }, 30s));
    ASSERT_EQ(outgoing.sasNumbers(), incoming.sasNumbers());
    runTask(outgoing.acceptSas());
    runTask(incoming.acceptSas());
    ASSERT_TRUE(waitUntil([&] {
        return outgoing.state() == KeyVerificationState::done && incoming.state() == KeyVerificationState::done;
    }, 30s)) << matrix::e2ee::keyVerificationStateText(outgoing.state()).toStdString() << " "
             << matrix::e2ee::keyVerificationStateText(incoming.state()).toStdString();
}

} // namespace zv::test
