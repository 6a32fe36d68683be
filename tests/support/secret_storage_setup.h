#pragma once

#include "platform/matrix/client/client.h"
#include "platform/matrix/e2ee/backup_manager.h"
#include "platform/matrix/e2ee/client_encryption.h"
#include "platform/matrix/e2ee/secret_storage_bootstrap.h"
#include "platform/matrix/e2ee/verification.h"
#include "tests/support/run_task.h"
#include "tests/support/wait_until.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <chrono>

namespace zv::test {

// Answers yes to setting up cross-signing and the key backup, the questions of a device that has neither.
inline QCoro::Task<matrix::e2ee::BootstrapAnswer> answerYesToSetUp(matrix::e2ee::BootstrapStatus status)
{
    using matrix::e2ee::BootstrapStep;
    matrix::e2ee::BootstrapAnswer answer;
    answer.yes = status.step == BootstrapStep::AskSetUpCrossSigning || status.step == BootstrapStep::AskSetUpBackup;
    co_return answer;
}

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
