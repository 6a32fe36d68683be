#pragma once

#include "core/matrix/crypto/matrix_crypto_service.h"
#include "platform/matrix/store/crypto_types.h"
#include "platform/state/notifier_provider.h"
#include "platform/state/provider.h"
#include "platform/state/state_holder.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace matrix::e2ee {
class KeyVerification;
}

namespace zv {

// The overall verdict on this device's encryption set-up, in this order.
enum class E2EESetupState { unknown, needsSetup, needsVerification, complete, error };

// One snapshot of the device's encryption set-up as every security screen reads it.
struct E2EEState
{
    E2EESetupState setupState = E2EESetupState::unknown;
    bool isDeviceVerified = false;
    bool hasCrossSigningKeys = false;
    bool hasKeyBackup = false;
    // The recovery key last produced, restored with or stored in this session.
    std::optional<QString> recoveryKey;
    // The user's own other devices that are not cross-signing verified.
    std::vector<matrix::StoredDevice> unverifiedDevices;
    // The failure text of the last operation.
    std::optional<QString> error;
    bool isLoading = false;

    // What a change sets; a field left empty keeps its value, except `error`, which is always replaced (a
    // change that names no error clears it).
    struct Change
    {
        std::optional<E2EESetupState> setupState;
        std::optional<bool> isDeviceVerified;
        std::optional<bool> hasCrossSigningKeys;
        std::optional<bool> hasKeyBackup;
        std::optional<QString> recoveryKey;
        std::optional<std::vector<matrix::StoredDevice>> unverifiedDevices;
        std::optional<QString> error;
        std::optional<bool> isLoading;
    };
    E2EEState copyWith(Change change) const;
};

// The session the holder's state belongs to: the signed-in user and the session generation. A change of
// either makes the holder start again from the initial state and drop what operations started before return.
struct E2EESessionAccess
{
    std::function<std::optional<QString>()> userId;
    std::function<qint64()> sessionGeneration;
};

// The one state holder of the device's encryption set-up, restore and verification start, over the encryption
// engine. Long operations report through the state (loading flag, error text) and never throw; the
// pass-through reads let the engine's failure reach the caller. Main thread only; overlapping operations
// interleave at their awaits, each writing a copy of the state current at that moment.
class E2EENotifier final : public platform::state::StateHolder<E2EEState>
{
public:
    E2EENotifier(MatrixCryptoService& engine, E2EESessionAccess session);

    MatrixCryptoService& engine() const { return engine_; }

    // Starts again from the initial state when the signed-in user or the session generation changed since
    // the state was made; the session's state changes call it, and so does every operation before it starts.
    void followSession();
    // Whether the state still belongs to the session that is signed in now.
    bool ownsCurrentSession() const;

    QCoro::Task<void> checkSetupStatus();
    // First-device set-up; the new recovery key, or none on failure.
    QCoro::Task<std::optional<QString>> setupSecretStorageAndBackup(std::optional<QString> password = std::nullopt);
    // The reset path; the new recovery key (which may be absent), or none on failure.
    QCoro::Task<std::optional<QString>> setupCrossSigning(std::optional<QString> password = std::nullopt,
        std::optional<QString> passphrase = std::nullopt);
    QCoro::Task<bool> restoreFromBackup(QString recoveryKey);
    QCoro::Task<bool> restoreFromPassphrase(QString passphrase);
    QCoro::Task<void> storeRecoveryKey(QString recoveryKey);
    QCoro::Task<std::optional<QString>> getRecoveryKey();
    QCoro::Task<std::vector<matrix::StoredDevice>> getOtherDevices();
    QCoro::Task<void> refreshDevices();
    QCoro::Task<std::shared_ptr<matrix::e2ee::KeyVerification>> startDeviceVerification(QString deviceId);
    void skipSetup();
    void completeSetup();

    static constexpr const char* kBackupSetupFailed = "Key backup setup failed: ";
    static constexpr const char* kCrossSigningSetupFailed = "Cross-signing setup failed: ";
    static constexpr const char* kRestoreFailed = "Key restore failed: ";

private:
    // The session an operation started under: its results count only while it is still the current one.
    struct Owner
    {
        std::optional<QString> userId;
        qint64 generation = 0;
        quint64 epoch = 0;
        friend bool operator==(const Owner&, const Owner&) = default;
    };
    Owner currentOwner() const;
    // Follows the session, then the owner a starting operation captures.
    Owner begin();
    bool stillOwnedBy(const Owner& owner) const;
    void change(E2EEState::Change change);
    QCoro::Task<std::optional<QString>> runSetup(bool reset, std::optional<QString> password,
        std::optional<QString> passphrase);
    QCoro::Task<bool> runRestore(bool withKey, QString secret);

    MatrixCryptoService& engine_;
    E2EESessionAccess session_;
    Owner owner_;
};

class MatrixSessionAccess;

// A state holder over `engine` that follows `session`: its signed-in user, its generation and its state changes.
std::unique_ptr<E2EENotifier> makeE2EENotifier(MatrixCryptoService& engine, MatrixSessionAccess& session);

// The state holder of the signed-in account's encryption set-up, kept for the life of the container; it
// follows the session's state changes (a new user or session generation starts it again).
extern const platform::state::NotifierProvider<E2EENotifier> e2eeProvider;

// Answers whether the account may already hold keys (secret storage, cross-signing or a server backup); true
// whenever the engine cannot decide. The key set-up screens ask it before they create new keys.
using ExistingKeysGuard = std::function<QCoro::Task<bool>()>;
extern const platform::state::Provider<ExistingKeysGuard> existingKeysGuardProvider;

} // namespace zv
