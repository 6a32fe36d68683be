#pragma once

#include "platform/matrix/api/uia.h"
#include "platform/matrix/e2ee/secret_storage.h"

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace matrix {
class Api;
}

namespace matrix::e2ee {

class BackupManager;
class CryptoMachine;
class SecretSharing;

// The steps at which a bootstrap asks its handler what to do, in the order they can come.
enum class BootstrapStep {
    Loading,                     // reading what the account holds; the answer is not used
    AskWipeSecretStorage,        // the account has secret storage: yes starts over with a new key
    AskUseExistingSecretStorage, // not wiped: yes keeps the existing key (it must be unlocked next)
    AskUnlockSecretStorage,      // answer with the recovery key or the passphrase; neither leaves the old key
    AskBadSecrets,               // some secrets do not decrypt under the key (status.badSecrets); go on or abort
    AskNewKey,                   // a new key: answer with a passphrase, or none for a key without
    OpenKey,                     // the key to write the secrets under is open; the answer is not used
    AskWipeCrossSigning,         // secret storage holds the cross-signing keys: yes replaces them
    AskSetUpCrossSigning,        // it does not: yes creates and uploads new ones
    AskWipeBackup,               // secret storage holds the backup key: yes replaces the backup version
    AskSetUpBackup,              // it does not: yes creates a backup version
    Error,                       // the run failed (status.lastError); the answer is not used
    Done,                        // finished (status.recoveryKey holds the new key's, when one was made)
};

// "BootstrapStep.<name>", for logs.
QString toString(BootstrapStep step);

// What the handler is told at a step.
struct BootstrapStatus {
    BootstrapStep step = BootstrapStep::Loading;
    // AskUnlockSecretStorage: the key to unlock (whether it has a passphrase), and whether the last answer failed.
    std::optional<SecretStorageKeyDescription> key;
    bool unlockFailed = false;
    // AskBadSecrets: the names of the secrets that did not decrypt.
    QStringList badSecrets;
    // Error: what went wrong (never key material).
    QString lastError;
    // Done: the recovery key of the key this run created; empty when it created none.
    QString recoveryKey;
};

// The handler's answer. abort stops the run at any step: it then throws BootstrapAborted.
struct BootstrapAnswer {
    bool yes = false;
    QString recoveryKey; // AskUnlockSecretStorage
    QString passphrase;  // AskUnlockSecretStorage (instead of the recovery key), AskNewKey (empty: none)
    bool abort = false;
};

using BootstrapHandler = std::function<QCoro::Task<BootstrapAnswer>(BootstrapStatus)>;

// Thrown when the handler aborted the run; what() names the step.
class BootstrapAborted : public std::runtime_error
{
public:
    explicit BootstrapAborted(BootstrapStep step);
    BootstrapStep step() const { return step_; }

private:
    BootstrapStep step_;
};

struct BootstrapResult {
    QString recoveryKey;      // of the new secret storage key; empty when the run kept the existing key
    bool crossSigningCreated = false;
    QString backupVersion;    // the version enabled at the end; empty when none
};

// Sets up (or resets) the encryption state of an account: the secret storage key, the three cross-signing
// keys with our device signed by the self-signing key and the master key signed by our device, and the online
// key backup, asking the handler at each step. The cross-signing upload answers user-interactive auth through
// the responder. Secrets are written only encrypted; nothing secret is logged.
class SecretStorageBootstrap
{
public:
    // api, machine, backup (and cache, when given) must outlive every run. A run that finishes hands the
    // secrets it holds (the cross-signing keys and the backup key, made or unlocked) to cache, so that this
    // device can sign with them and share them with our other devices.
    SecretStorageBootstrap(std::shared_ptr<Api> api, CryptoMachine& machine, BackupManager& backup,
                           SecretSharing* cache = nullptr);

    // Throws BootstrapAborted, E2eeError, MatrixException or NetworkError; the handler hears of the error
    // (step Error) first, unless it aborted the run itself.
    QCoro::Task<BootstrapResult> run(BootstrapHandler handler, UiaResponder uia = {});

private:
    struct Run;
    QCoro::Task<void> runSteps(std::shared_ptr<Run> run);
    QCoro::Task<BootstrapAnswer> ask(std::shared_ptr<Run> run, BootstrapStatus status);
    QCoro::Task<void> openSecretStorage(std::shared_ptr<Run> run);
    QCoro::Task<void> setUpCrossSigning(std::shared_ptr<Run> run);
    QCoro::Task<void> setUpBackup(std::shared_ptr<Run> run);

    std::shared_ptr<Api> api_;
    CryptoMachine& machine_;
    BackupManager& backup_;
    SecretSharing* cache_ = nullptr;
};

} // namespace matrix::e2ee
