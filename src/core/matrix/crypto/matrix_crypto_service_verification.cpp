// MatrixCryptoService: device-verification starts, the register of verifications, QR completion and the
// secret sync after a verification of another device of ours.
#include "core/matrix/crypto/matrix_crypto_service.h"

#include "core/matrix/accounts/matrix_service_error.h"
#include "core/matrix/crypto/verification/device_verification_start.h"
#include "core/matrix/crypto/verification/verification_send_guard.h"
#include "core/services/app_log_service.h"
#include "platform/async/shared_task.h"
#include "platform/async/timeout.h"
#include "platform/crypto/base64.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/e2ee/backup_manager.h"
#include "platform/matrix/e2ee/crypto_machine.h"
#include "platform/matrix/e2ee/secret_sharing.h"
#include "platform/matrix/e2ee/secret_storage.h"
#include "platform/matrix/e2ee/verification_manager.h"

#include <QCoro/QCoroTimer>
#include <QDateTime>
#include <QDebug>
#include <QHash>
#include <QSet>

#include <map>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using matrix::e2ee::KeyVerification;
using matrix::e2ee::KeyVerificationState;

namespace zv {

namespace {

using VerificationPtr = std::shared_ptr<KeyVerification>;

constexpr qint64 kVerificationIdleMs = 600'000;
constexpr auto kSecretRequestLimit = 8s;
constexpr auto kOneSyncLimit = 4s;
constexpr auto kSyncAttemptPause = 2s;
constexpr int kSyncAttempts = 5;

QCoro::Task<void> syncOnceQuietly(QPointer<matrix::Client> client, std::chrono::milliseconds limit)
{
    if (!client)
        co_return;
    try {
        auto syncing = client->oneShotSync(limit);
        co_await platform::async::withTimeout(std::move(syncing), limit);
    } catch (const std::exception& failure) {
        qDebug().noquote() << u"[MatrixCrypto] One sync after a verification step failed:"_s << failure.what();
    }
}

} // namespace

// What the verification part of the engine keeps: the register of verifications and the client it is bound
// to, the starts under way, the continuations of paused starts and the secret syncs that run.
struct MatrixCryptoService::VerificationRegister {
    struct Tracked {
        qint64 generation = 0;
        QString userId;
        QPointer<matrix::Client> client;
    };
    struct Start {
        quint64 id = 0;
        platform::async::SharedTask<VerificationPtr> result;
    };
    struct Continuation {
        std::weak_ptr<KeyVerification> verification;
        DeviceVerificationContinuation run;
    };

    std::map<VerificationPtr, Tracked> tracked;
    QPointer<matrix::Client> client;
    QString userId;
    std::optional<qint64> generation;
    QPointer<matrix::e2ee::VerificationManager> manager;
    int subscription = 0;
    QSet<matrix::e2ee::VerificationManager*> finishWatched;
    QHash<QString, Start> starts;
    quint64 lastStart = 0;
    std::map<const KeyVerification*, Continuation> continuations;
    QSet<QString> postVerificationSyncs;
    std::chrono::milliseconds startLimit = 20s;
    std::shared_ptr<BoundVerificationSendGuard> guard = std::make_shared<BoundVerificationSendGuard>();

    void dropExpiredContinuations()
    {
        for (auto it = continuations.begin(); it != continuations.end();) {
            if (it->second.verification.expired())
                it = continuations.erase(it);
            else
                ++it;
        }
    }
};

// The coordinator's steps, run by the engine on the session's current client.
class MatrixCryptoService::EngineVerificationSteps final : public VerificationCoordinatorSteps
{
public:
    explicit EngineVerificationSteps(MatrixCryptoService& service)
        : service_(service)
    {
    }

    QCoro::Task<void> prepareVerificationKeys(Verification verification,
        std::optional<QByteArray> scannedQrBytes) override
    {
        return service_.prepareVerificationKeys(std::move(verification), std::move(scannedQrBytes));
    }
    QCoro::Task<void> finalizeQrVerification(Verification verification) override
    {
        return service_.finalizeQrVerification(std::move(verification));
    }
    void syncSasStarterRole(KeyVerification& verification) override { service_.syncSasStarterRole(verification); }
    QCoro::Task<void> continueDeviceVerificationStart(Verification verification,
        std::function<QCoro::Task<void>()> action) override
    {
        return service_.continueDeviceVerificationStart(std::move(verification), std::move(action));
    }
    // The library never stops for secret storage during a verification (it never enters askSSSS), so the
    // step has nothing to unlock or skip.
    QCoro::Task<void> secretStorageStep(Verification, std::optional<QString>, bool) override { co_return; }
    bool clientHasUserId() const override
    {
        matrix::Client* client = service_.session_.currentClient ? service_.session_.currentClient() : nullptr;
        return client && !client->userId().isEmpty();
    }
    // The library makes our code when the request is accepted and the verification keeps it.
    QCoro::Task<void> generateQrCode(Verification) override { co_return; }
    qint64 nowMs() const override { return QDateTime::currentMSecsSinceEpoch(); }

private:
    MatrixCryptoService& service_;
};

MatrixCryptoService::VerificationRegister& MatrixCryptoService::verificationRegister() const
{
    auto* self = const_cast<MatrixCryptoService*>(this);
    if (!self->verificationRegister_)
        self->verificationRegister_ = std::make_shared<VerificationRegister>();
    return *self->verificationRegister_;
}

VerificationCoordinatorSteps& MatrixCryptoService::verificationSteps()
{
    if (!verificationSteps_)
        verificationSteps_ = std::make_shared<EngineVerificationSteps>(*this);
    return *verificationSteps_;
}

std::shared_ptr<VerificationSendGuard> MatrixCryptoService::verificationSendGuard() const
{
    return verificationRegister().guard;
}

void MatrixCryptoService::setVerificationStartLimit(std::chrono::milliseconds limit)
{
    verificationRegister().startLimit = limit;
}

QString MatrixCryptoService::clientIdentity(const matrix::Client* client) const
{
    return QString::number(reinterpret_cast<quintptr>(client), 16);
}

matrix::Client* MatrixCryptoService::clientOf(const VerificationPtr& verification) const
{
    const auto& reg = verificationRegister();
    if (const auto found = reg.tracked.find(verification); found != reg.tracked.end() && found->second.client)
        return found->second.client.data();
    return session_.currentClient ? session_.currentClient() : nullptr;
}

// ---- the start

QCoro::Task<VerificationPtr> MatrixCryptoService::startDeviceVerification(QString deviceId)
{
    matrix::Client& current = client_();
    const QPointer<matrix::Client> client(&current);
    const QString userId = current.userId();
    const qint64 generation = sessionGeneration_();
    if (userId.isEmpty() || deviceId.isEmpty() || deviceId == current.deviceId())
        throw DeviceVerificationStartException(DeviceVerificationStartFailure::targetUnavailable);

    auto& reg = verificationRegister();
    const QString key = clientIdentity(&current) + u'|' + QString::number(generation) + u'|' + userId + u'|'
        + deviceId;
    if (const auto running = reg.starts.constFind(key); running != reg.starts.constEnd()) {
        auto shared = running->result;
        VerificationPtr joined = co_await shared;
        co_return joined;
    }

    const std::weak_ptr<bool> alive = alive_;
    const QPointer<matrix::e2ee::VerificationManager> manager = verificationManager(&current);
    const QPointer<matrix::e2ee::CryptoMachine> machine = cryptoMachine(&current);

    DeviceVerificationStartOps ops;
    ops.userId = userId;
    ops.deviceId = deviceId;
    ops.isCurrent = [this, alive, client, userId, generation] {
        return !alive.expired() && client && session_.currentClient && session_.currentClient() == client
            && client->userId() == userId && sessionGeneration_() == generation && client->isLogged();
    };
    ops.refreshTarget = [this, client, userId]() -> QCoro::Task<void> {
        return refreshDeviceKeysForUsers(client.data(), QStringList{userId});
    };
    ops.hasTarget = [manager, userId, deviceId] {
        return manager && manager->deviceEd25519(userId, deviceId).has_value();
    };
    ops.ensureOlmSession = [machine, hasTarget = ops.hasTarget, userId, deviceId]() -> QCoro::Task<bool> {
        return [](QPointer<matrix::e2ee::CryptoMachine> machine, std::function<bool()> hasTarget, QString userId,
                   QString deviceId) -> QCoro::Task<bool> {
            if (!machine || !machine->isReady() || !hasTarget())
                co_return false;
            std::optional<matrix::StoredDevice> target;
            for (const auto& device : machine->devices(userId)) {
                if (device.deviceId == deviceId)
                    target = device;
            }
            if (!target || target->curve25519().isEmpty())
                co_return false;
            const QString curve = target->curve25519();
            if (!machine->hasOlmSession(curve)) {
                auto establishing = machine->ensureOlmSessions({*target});
                co_await std::move(establishing);
            }
            co_return machine && machine->hasOlmSession(curve);
        }(machine, hasTarget, userId, deviceId);
    };
    ops.create = [manager, deviceId]() -> VerificationPtr {
        if (!manager)
            throw std::runtime_error("the encryption of the client has stopped");
        return DeviceKeyVerification::create(*manager, deviceId);
    };
    ops.transactionIdOf = [](const VerificationPtr& verification) -> std::optional<QString> {
        const QString id = verification->transactionId();
        if (id.isEmpty())
            return std::nullopt;
        return id;
    };
    ops.start = [](VerificationPtr verification) { return verification->sendRequest(); };
    ops.registerVerification = [manager](const VerificationPtr& verification) {
        if (manager)
            manager->addRequest(verification);
    };
    ops.cancel = [](VerificationPtr verification) -> QCoro::Task<void> {
        return verification->cancel(QString::fromLatin1(matrix::e2ee::cancel_code::kUser), true);
    };
    ops.waitsForSecrets = [](const VerificationPtr& verification) {
        return verification->state() == KeyVerificationState::askSSSS;
    };

    const quint64 id = ++reg.lastStart;
    const auto registerRef = verificationRegister_;
    auto chained = [](MatrixCryptoService* service, std::weak_ptr<bool> alive, DeviceVerificationStartOps ops,
                       std::shared_ptr<VerificationRegister> reg, QString key, quint64 id,
                       QPointer<matrix::Client> client) -> QCoro::Task<VerificationPtr> {
        std::exception_ptr failure;
        VerificationPtr verification;
        try {
            auto running = runDeviceVerificationStart(ops, reg->startLimit);
            DeviceVerificationStartResult result = co_await std::move(running);
            verification = result.verification;
            if (!ops.isCurrent()) {
                auto cancelling = ops.cancel(verification); // quiet, not waited for
                throw DeviceVerificationStartException(DeviceVerificationStartFailure::staleOwner);
            }
            if (result.continuation) {
                reg->dropExpiredContinuations();
                reg->continuations[verification.get()] = {verification, result.continuation};
            }
            if (!alive.expired())
                service->trackVerification(verification);
            auto syncing = syncOnceQuietly(client, kOneSyncLimit);
        } catch (...) {
            failure = std::current_exception();
        }
        if (const auto found = reg->starts.find(key); found != reg->starts.end() && found->id == id)
            reg->starts.erase(found);
        if (failure)
            std::rethrow_exception(failure);
        co_return verification;
    };
    auto run = platform::async::SharedTask<VerificationPtr>(chained(this, alive, ops, registerRef, key, id, client));
    if (!run.isFinished())
        reg.starts.insert(key, VerificationRegister::Start{id, run});
    VerificationPtr started = co_await run;
    co_return started;
}

QCoro::Task<void> MatrixCryptoService::continueDeviceVerificationStart(VerificationPtr verification,
    std::function<QCoro::Task<void>()> action)
{
    auto& reg = verificationRegister();
    reg.dropExpiredContinuations();
    const auto found = reg.continuations.find(verification.get());
    if (found == reg.continuations.end()) {
        co_await action();
        co_return;
    }
    DeviceVerificationContinuation continuation = found->second.run;
    const auto registerRef = verificationRegister_;
    const KeyVerification* object = verification.get();
    co_await continuation(action);
    // A failed continuation stays, so that a repeated continue runs it again.
    registerRef->continuations.erase(object);
}

void MatrixCryptoService::syncSasStarterRole(KeyVerification& verification)
{
    zv::syncSasStarterRole(verification);
}

// ---- the register

void MatrixCryptoService::trackVerification(const VerificationPtr& verification)
{
    if (!verification)
        return;
    auto& reg = verificationRegister();
    matrix::Client* client = session_.currentClient ? session_.currentClient() : nullptr;
    if (!reg.tracked.contains(verification)) {
        VerificationRegister::Tracked record;
        record.generation = sessionGeneration_();
        record.client = client;
        record.userId = client ? client->userId() : QString();
        reg.tracked.emplace(verification, record);
    }
    // Our verification object stops short of done on the side that confirms a scan of our code: the
    // completion then comes with the peer's done, for every verification of this manager.
    matrix::e2ee::VerificationManager* manager = verificationManager(client);
    if (manager && !reg.finishWatched.contains(manager)) {
        reg.finishWatched.insert(manager);
        const std::weak_ptr<bool> alive = alive_;
        const auto registerRef = verificationRegister_;
        QObject::connect(manager, &QObject::destroyed, manager, [registerRef, manager] {
            registerRef->finishWatched.remove(manager);
        });
        QObject::connect(manager, &matrix::e2ee::VerificationManager::verificationFinished, manager,
            [this, alive, manager](const QString& transactionId, const QString&, const QString&) {
                if (alive.expired())
                    return;
                if (auto finished = manager->verification(transactionId)) {
                    auto finalizing = finalizeQrVerification(finished);
                }
            });
    }
}

void MatrixCryptoService::releaseVerification(const VerificationPtr& verification)
{
    auto& reg = verificationRegister();
    reg.tracked.erase(verification);
    reg.continuations.erase(verification.get());
}

bool MatrixCryptoService::hasActiveVerification(matrix::Client* client) const
{
    if (!client)
        return false;
    auto& reg = verificationRegister();
    const qint64 generation = sessionGeneration_();
    const QString startPrefix = clientIdentity(client) + u'|' + QString::number(generation) + u'|'
        + client->userId() + u'|';
    const auto startRuns = [&] {
        for (auto it = reg.starts.constBegin(); it != reg.starts.constEnd(); ++it) {
            if (it.key().startsWith(startPrefix))
                return true;
        }
        return false;
    };
    const auto tracksClient = [&] {
        for (const auto& [verification, record] : reg.tracked) {
            if (record.client == client)
                return true;
        }
        return false;
    };

    if (reg.client && reg.client != client && !startRuns() && !tracksClient())
        return false;

    if (reg.client != client || reg.userId != client->userId() || reg.generation != generation) {
        if (reg.manager && reg.subscription)
            reg.manager->unsubscribeRequests(reg.subscription);
        reg.subscription = 0;
        reg.manager = nullptr;
        for (auto it = reg.tracked.begin(); it != reg.tracked.end();) {
            if (it->second.client != client)
                it = reg.tracked.erase(it);
            else
                ++it;
        }
        reg.client = client;
        reg.userId = client->userId();
        reg.generation = generation;
        if (matrix::e2ee::VerificationManager* manager = verificationManager(client)) {
            reg.manager = manager;
            auto* self = const_cast<MatrixCryptoService*>(this);
            const std::weak_ptr<bool> alive = alive_;
            const QPointer<matrix::Client> bound(client);
            const QString boundUser = client->userId();
            reg.subscription = manager->subscribeRequests(
                [self, alive, bound, boundUser, generation](const VerificationPtr& request) {
                    if (alive.expired() || !bound)
                        return;
                    auto& current = self->verificationRegister();
                    if (current.client == bound && current.generation == generation
                        && self->sessionGeneration_() == generation && bound->userId() == boundUser)
                        self->trackVerification(request);
                });
        }
    }

    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (auto it = reg.tracked.begin(); it != reg.tracked.end();) {
        const VerificationPtr& verification = it->first;
        const auto& record = it->second;
        const bool keep = record.generation == generation && record.client
            && record.userId == record.client->userId() && !verification->canceled()
            && !verification->isFinished() && now - verification->lastActivity() < kVerificationIdleMs;
        if (keep)
            ++it;
        else
            it = reg.tracked.erase(it);
    }
    return startRuns() || tracksClient();
}

bool MatrixCryptoService::hasUnfinishedVerification(matrix::Client* client) const
{
    const auto& reg = verificationRegister();
    for (const auto& [verification, record] : reg.tracked) {
        if (record.client == client && client && !verification->isFinished())
            return true;
    }
    return false;
}

// ---- key preparation and QR completion

QCoro::Task<void> MatrixCryptoService::prepareVerificationKeys(VerificationPtr verification,
    std::optional<QByteArray> scannedQrBytes)
{
    if (!verification)
        co_return;
    const QPointer<matrix::Client> client(clientOf(verification));
    if (!client || client->userId().isEmpty())
        co_return;
    QStringList users{client->userId()};
    if (!verification->userId().isEmpty() && !users.contains(verification->userId()))
        users.append(verification->userId());
    matrix::Client* current = session_.currentClient ? session_.currentClient() : nullptr;
    if (current == client && client->isLogged()) {
        try {
            auto refreshing = refreshDeviceKeysForUsers(client.data(), users);
            co_await std::move(refreshing);
        } catch (const std::exception& failure) {
            qDebug().noquote() << u"[MatrixCrypto] Key refresh before a verification step failed:"_s
                               << failure.what();
        }
    }
    if (client) {
        auto trusting = ensureOwnCrossSigningTrustState(client.data());
        co_await std::move(trusting);
    }
    if (scannedQrBytes) {
        const QString reciprocate = QString::fromLatin1(matrix::e2ee::kReciprocateMethod);
        if (!verification->possibleMethods.contains(reciprocate))
            verification->possibleMethods.append(reciprocate);
        // The scanned code's keys are checked by the verification itself; trust in our master key comes
        // only from the reciprocation the other device confirms, never from the code alone.
    }
}

QCoro::Task<void> MatrixCryptoService::finalizeQrVerification(VerificationPtr verification)
{
    if (!verification)
        co_return;
    matrix::Client* current = session_.currentClient ? session_.currentClient() : nullptr;
    if (!current || clientOf(verification) != current || !current->isLogged())
        co_return;
    const QString ownUserId = current->userId();
    const QString peerUserId = verification->userId();
    const QString peerDeviceId = verification->deviceId();
    // The verification marked what it checked as it completed; nothing is marked here on top of it.
    if (peerUserId.isEmpty() || peerDeviceId.isEmpty() || peerDeviceId == u"*"_s)
        co_return;
    matrix::e2ee::CryptoMachine* machine = cryptoMachine(current);
    if (!machine)
        co_return;
    bool known = false;
    for (const auto& device : machine->devices(peerUserId))
        known = known || device.deviceId == peerDeviceId;
    if (!known || peerUserId != ownUserId)
        co_return;
    auto& reg = verificationRegister();
    QString transaction = verification->transactionId();
    if (transaction.isEmpty())
        transaction = peerDeviceId;
    const QString syncKey = clientIdentity(current) + u'|' + transaction;
    if (reg.postVerificationSyncs.contains(syncKey))
        co_return;
    reg.postVerificationSyncs.insert(syncKey);
    // In the background: the caller (a verification step the user took) does not wait for the secrets.
    // The sync reads the service only while it is alive (it checks at each step).
    auto syncing = [](MatrixCryptoService* service, std::shared_ptr<VerificationRegister> reg, QPointer<matrix::Client> client, QString deviceId,
                       QString syncKey) -> QCoro::Task<void> {
        try {
            auto running = service->syncSecretsAndBackupAfterVerification(client, deviceId);
            co_await std::move(running);
        } catch (const std::exception& failure) {
            AppLogService::warn(u"Tải khoá phòng sau xác thực chéo thiết bị cảnh báo: "_s + QString::fromUtf8(failure.what()),
                AppLogService::WarnOptions{.tag = u"E2EE"_s});
        }
        reg->postVerificationSyncs.remove(syncKey);
    }(this, verificationRegister_, QPointer<matrix::Client>(current), peerDeviceId, syncKey);
}

QCoro::Task<void> MatrixCryptoService::syncSecretsAndBackupAfterVerification(QPointer<matrix::Client> client,
    QString deviceId)
{
    const std::weak_ptr<bool> alive = alive_;
    const auto stillCurrent = [this, alive, client] {
        return !alive.expired() && client && session_.currentClient && session_.currentClient() == client
            && client->isLogged();
    };
    if (!stillCurrent() || !secretSharing(client.data()))
        co_return;
    const QString backupSecret = QString::fromLatin1(matrix::e2ee::kSecretMegolmBackup);
    try {
        auto requesting = secretSharing(client.data())->requestMissingSecrets(deviceId);
        co_await platform::async::withTimeout(std::move(requesting), std::chrono::milliseconds(kSecretRequestLimit));
    } catch (const std::exception& failure) {
        qDebug().noquote() << u"[MatrixCrypto] Secret request after a verification:"_s << failure.what();
    }
    bool cached = false;
    const auto checkCached = [this, client, &cached, backupSecret] {
        if (matrix::e2ee::SecretSharing* secrets = client ? secretSharing(client.data()) : nullptr)
            cached = secrets->isCached(backupSecret);
    };
    for (int attempt = 0; attempt < kSyncAttempts; ++attempt) {
        if (alive.expired() || !session_.currentClient || !session_.currentClient())
            throw MatrixServiceError(u"Matrix client not initialized"_s);
        if (!stillCurrent() || client->accessToken().isEmpty())
            co_return;
        checkCached();
        if (cached)
            break;
        co_await syncOnceQuietly(client, kOneSyncLimit);
        checkCached();
        if (cached)
            break;
        co_await QCoro::sleepFor(kSyncAttemptPause);
    }
    if (!stillCurrent())
        co_return;
    auto trusting = ensureOwnCrossSigningTrustState(client.data());
    co_await std::move(trusting);
    if (!stillCurrent() || !cached)
        co_return;
    matrix::e2ee::BackupManager* backup = keyBackup(client.data());
    matrix::e2ee::CryptoMachine* machine = cryptoMachine(client.data());
    matrix::e2ee::SecretSharing* secrets = secretSharing(client.data());
    if (!backup || !machine || !secrets)
        co_return;
    try {
        // Secret storage keeps the backup key as unpadded base64 of its 32 bytes.
        std::optional<QByteArray> text = secrets->secret(backupSecret);
        if (!text)
            co_return;
        std::optional<QByteArray> key = platform::crypto::decodeUnpaddedBase64(*text);
        text->fill('\0');
        if (!key)
            throw std::runtime_error("the cached backup key is not base64");
        auto enabling = backup->enable(*key);
        key->fill('\0');
        co_await std::move(enabling);
        if (!stillCurrent())
            co_return;
        if (!cryptoMachine(client.data()) || !keyBackup(client.data()))
            co_return;
        // The same road as a restore by the user: the room service's automatic key loads pause meanwhile and
        // its open timelines are reloaded afterwards.
        auto restoring = downloadBackupKeys_();
        co_await std::move(restoring);
        AppLogService::info(u"Đã tự động tải khoá phòng và làm mới timeline sau xác thực chéo thiết bị."_s, u"E2EE"_s);
    } catch (const std::exception& failure) {
        AppLogService::warn(u"Tải khoá phòng sau xác thực chéo thiết bị cảnh báo: "_s + QString::fromUtf8(failure.what()),
            AppLogService::WarnOptions{.tag = u"E2EE"_s});
    }
}

} // namespace zv
