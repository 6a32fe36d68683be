#include "core/matrix/providers/e2ee_notifier.h"

#include "core/matrix/providers/matrix_auth_notifier.h"
#include "core/matrix/providers/matrix_session_providers.h"
#include "core/services/app_log_service.h"
#include "platform/matrix/client/client.h"
#include "platform/state/ref.h"

#include <QDebug>

#include <exception>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

QString failureText(std::exception_ptr failure)
{
    return MatrixAuthNotifier::failureText(std::move(failure));
}

} // namespace

E2EEState E2EEState::copyWith(Change change) const
{
    E2EEState next = *this;
    if (change.setupState)
        next.setupState = *change.setupState;
    if (change.isDeviceVerified)
        next.isDeviceVerified = *change.isDeviceVerified;
    if (change.hasCrossSigningKeys)
        next.hasCrossSigningKeys = *change.hasCrossSigningKeys;
    if (change.hasKeyBackup)
        next.hasKeyBackup = *change.hasKeyBackup;
    if (change.recoveryKey)
        next.recoveryKey = std::move(change.recoveryKey);
    if (change.unverifiedDevices)
        next.unverifiedDevices = std::move(*change.unverifiedDevices);
    next.error = std::move(change.error);
    if (change.isLoading)
        next.isLoading = *change.isLoading;
    return next;
}

E2EENotifier::E2EENotifier(MatrixCryptoService& engine, E2EESessionAccess session)
    : engine_(engine)
    , session_(std::move(session))
{
    owner_ = currentOwner();
}

E2EENotifier::Owner E2EENotifier::currentOwner() const
{
    Owner owner;
    owner.userId = session_.userId ? session_.userId() : std::nullopt;
    owner.generation = session_.sessionGeneration ? session_.sessionGeneration() : 0;
    owner.epoch = owner_.epoch;
    return owner;
}

void E2EENotifier::followSession()
{
    Owner now = currentOwner();
    if (now == owner_)
        return;
    // Another account or session: nothing of the previous one may show, nor may its running operations write.
    now.epoch = owner_.epoch + 1;
    owner_ = now;
    set(E2EEState{});
}

bool E2EENotifier::ownsCurrentSession() const
{
    return currentOwner() == owner_;
}

E2EENotifier::Owner E2EENotifier::begin()
{
    followSession();
    return owner_;
}

bool E2EENotifier::stillOwnedBy(const Owner& owner) const
{
    return owner == owner_ && currentOwner() == owner;
}

void E2EENotifier::change(E2EEState::Change change)
{
    set(value().copyWith(std::move(change)));
}

QCoro::Task<void> E2EENotifier::checkSetupStatus()
{
    QPointer<E2EENotifier> self(this);
    const Owner owner = begin();
    change({.isLoading = true});
    std::exception_ptr failure;
    try {
        auto statusQuery = engine_.getCrossSigningStatus();
        const QMap<QString, bool> status = co_await std::move(statusQuery);
        if (!self || !self->stillOwnedBy(owner))
            co_return;
        const bool verified = engine_.isDeviceVerified();
        auto devicesQuery = engine_.getUnverifiedDevices();
        std::vector<matrix::StoredDevice> unverified = co_await std::move(devicesQuery);
        if (!self || !self->stillOwnedBy(owner))
            co_return;
        auto backupQuery = engine_.getKeyBackupState();
        const KeyBackupState backup = co_await std::move(backupQuery);
        if (!self || !self->stillOwnedBy(owner))
            co_return;
        const bool enabled = status.value(u"enabled"_s);
        E2EESetupState verdict = E2EESetupState::needsSetup;
        if (enabled && verified)
            verdict = E2EESetupState::complete;
        else if (status.value(u"hasSecretStorage"_s))
            verdict = E2EESetupState::needsVerification;
        change({.setupState = verdict, .isDeviceVerified = verified, .hasCrossSigningKeys = enabled,
            .hasKeyBackup = backup == KeyBackupState::enabled, .unverifiedDevices = std::move(unverified),
            .isLoading = false});
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (self && self->stillOwnedBy(owner))
        change({.setupState = E2EESetupState::error, .error = failureText(failure), .isLoading = false});
}

QCoro::Task<std::optional<QString>> E2EENotifier::setupSecretStorageAndBackup(std::optional<QString> password)
{
    auto running = runSetup(false, std::move(password), std::nullopt);
    co_return co_await std::move(running);
}

QCoro::Task<std::optional<QString>> E2EENotifier::setupCrossSigning(std::optional<QString> password,
    std::optional<QString> passphrase)
{
    auto running = runSetup(true, std::move(password), std::move(passphrase));
    co_return co_await std::move(running);
}

QCoro::Task<std::optional<QString>> E2EENotifier::runSetup(bool reset, std::optional<QString> password,
    std::optional<QString> passphrase)
{
    QPointer<E2EENotifier> self(this);
    const Owner owner = begin();
    change({.isLoading = true});
    std::exception_ptr failure;
    std::optional<QString> key;
    try {
        if (reset) {
            auto bootstrapping = engine_.bootstrapCrossSigning(passphrase.value_or(QString()), password);
            key = co_await std::move(bootstrapping);
            qDebug() << "Cross-signing reset returned a recovery key:" << key.has_value();
        } else {
            auto bootstrapping = engine_.bootstrapSecretStorage(password);
            key = co_await std::move(bootstrapping);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !self->stillOwnedBy(owner))
        co_return std::nullopt;
    if (failure) {
        QString prefix = QString::fromLatin1(kBackupSetupFailed);
        if (reset)
            prefix = QString::fromLatin1(kCrossSigningSetupFailed);
        change({.error = prefix + failureText(failure), .isLoading = false});
        co_return std::nullopt;
    }
    // The keys made so far are uploaded to the new backup when it can be done now; a failure here leaves the
    // set-up standing, as the upload runs again with the next room key.
    try {
        bool upload = true;
        if (reset) {
            auto probing = engine_.hasSecretStorage();
            upload = co_await std::move(probing);
        }
        if (upload) {
            auto uploading = engine_.setupKeyBackup();
            co_await std::move(uploading);
        }
    } catch (...) {
        qWarning().noquote() << u"⚠️ Opportunistic key backup upload warning: "_s + failureText(std::current_exception());
    }
    if (!self || !self->stillOwnedBy(owner))
        co_return std::nullopt;
    change({.setupState = E2EESetupState::complete, .isDeviceVerified = true, .hasCrossSigningKeys = true,
        .hasKeyBackup = true, .recoveryKey = key, .isLoading = false});
    co_return key;
}

QCoro::Task<bool> E2EENotifier::restoreFromBackup(QString recoveryKey)
{
    auto running = runRestore(true, std::move(recoveryKey));
    co_return co_await std::move(running);
}

QCoro::Task<bool> E2EENotifier::restoreFromPassphrase(QString passphrase)
{
    auto running = runRestore(false, std::move(passphrase));
    co_return co_await std::move(running);
}

QCoro::Task<bool> E2EENotifier::runRestore(bool withKey, QString secret)
{
    QPointer<E2EENotifier> self(this);
    const Owner owner = begin();
    change({.isLoading = true});
    std::exception_ptr failure;
    try {
        if (withKey) {
            auto restoring = engine_.restoreKeyBackup(secret);
            co_await std::move(restoring);
        } else {
            auto restoring = engine_.restoreKeyBackupWithPassphrase(secret);
            co_await std::move(restoring);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !self->stillOwnedBy(owner))
        co_return false;
    if (failure) {
        change({.error = QString::fromLatin1(kRestoreFailed) + failureText(failure), .isLoading = false});
        co_return false;
    }
    if (withKey) {
        // The keys are restored whatever happens to the key's copy in the vault: a failed store is only a
        // warning, the next start asks for the key again if it is missing.
        try {
            auto storing = engine_.storeRecoveryKey(secret);
            co_await std::move(storing);
        } catch (...) {
            AppLogService::warn(u"Khôi phục khóa thành công nhưng không lưu được khóa phục hồi: "_s
                    + failureText(std::current_exception()),
                {.tag = u"E2EE"_s});
        }
        if (!self || !self->stillOwnedBy(owner))
            co_return false;
        change({.setupState = E2EESetupState::complete, .isDeviceVerified = true, .hasKeyBackup = true,
            .recoveryKey = secret, .isLoading = false});
    } else {
        change({.setupState = E2EESetupState::complete, .isDeviceVerified = true, .hasKeyBackup = true,
            .isLoading = false});
    }
    co_return true;
}

QCoro::Task<void> E2EENotifier::storeRecoveryKey(QString recoveryKey)
{
    QPointer<E2EENotifier> self(this);
    const Owner owner = begin();
    auto storing = engine_.storeRecoveryKey(recoveryKey);
    co_await std::move(storing);
    if (self && self->stillOwnedBy(owner))
        change({.recoveryKey = recoveryKey});
}

QCoro::Task<std::optional<QString>> E2EENotifier::getRecoveryKey()
{
    auto reading = engine_.getRecoveryKey();
    co_return co_await std::move(reading);
}

QCoro::Task<std::vector<matrix::StoredDevice>> E2EENotifier::getOtherDevices()
{
    auto reading = engine_.getMyDevices();
    std::vector<matrix::StoredDevice> devices = co_await std::move(reading);
    const std::optional<QString> own = engine_.currentDeviceId();
    if (!own)
        co_return devices;
    std::erase_if(devices, [&](const matrix::StoredDevice& device) { return device.deviceId == *own; });
    co_return devices;
}

QCoro::Task<void> E2EENotifier::refreshDevices()
{
    QPointer<E2EENotifier> self(this);
    const Owner owner = begin();
    auto reading = engine_.getUnverifiedDevices();
    std::vector<matrix::StoredDevice> devices = co_await std::move(reading);
    if (self && self->stillOwnedBy(owner))
        change({.unverifiedDevices = std::move(devices)});
}

QCoro::Task<std::shared_ptr<matrix::e2ee::KeyVerification>> E2EENotifier::startDeviceVerification(QString deviceId)
{
    QPointer<E2EENotifier> self(this);
    const Owner owner = begin();
    change({.isLoading = true});
    std::exception_ptr failure;
    std::shared_ptr<matrix::e2ee::KeyVerification> verification;
    try {
        auto starting = engine_.startDeviceVerification(deviceId);
        verification = co_await std::move(starting);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !self->stillOwnedBy(owner))
        co_return std::shared_ptr<matrix::e2ee::KeyVerification>();
    if (failure) {
        change({.error = failureText(failure), .isLoading = false});
        co_return std::shared_ptr<matrix::e2ee::KeyVerification>();
    }
    change({.isLoading = false});
    co_return verification;
}

void E2EENotifier::skipSetup()
{
    followSession();
    change({.setupState = E2EESetupState::complete});
}

void E2EENotifier::completeSetup()
{
    followSession();
    change({.setupState = E2EESetupState::complete, .isDeviceVerified = true});
}

std::unique_ptr<E2EENotifier> makeE2EENotifier(MatrixCryptoService& engine, MatrixSessionAccess& session)
{
    QPointer<MatrixSessionAccess> guarded(&session);
    E2EESessionAccess access{
        .userId = [guarded]() -> std::optional<QString> {
            const matrix::Client* client = guarded ? guarded->currentClient() : nullptr;
            if (!client || client->userId().isEmpty())
                return std::nullopt;
            return client->userId();
        },
        .sessionGeneration = [guarded]() -> qint64 { return guarded ? guarded->sessionGeneration() : 0; },
    };
    auto notifier = std::make_unique<E2EENotifier>(engine, std::move(access));
    E2EENotifier* raw = notifier.get();
    QObject::connect(&session, &MatrixSessionAccess::stateAssigned, raw, [raw] { raw->followSession(); });
    return notifier;
}

const platform::state::NotifierProvider<E2EENotifier> e2eeProvider([](platform::state::Ref& ref) {
    return makeE2EENotifier(MatrixCryptoService::instance(), *ref.read(matrixServiceProvider));
});

const platform::state::Provider<ExistingKeysGuard> existingKeysGuardProvider([](platform::state::Ref& ref) {
    MatrixCryptoService* engine = &ref.read(e2eeProvider).engine();
    return ExistingKeysGuard([engine]() -> QCoro::Task<bool> {
        auto asking = engine->accountMayHaveExistingKeys();
        co_return co_await std::move(asking);
    });
});

} // namespace zv
