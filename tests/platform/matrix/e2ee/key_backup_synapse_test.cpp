// Online key backup, secret storage and the cross-signing set-up against the local homeserver: a new device of
// the same user reads history from the backup, a reset of cross-signing asks for the account password, and a
// backup version this device cannot trust gets no room keys.
#include "platform/crypto/base64.h"
#include "platform/matrix/api/matrix_exception.h"
#include "platform/matrix/api/uia.h"
#include "platform/http/http_interceptor.h"
#include "platform/matrix/e2ee/backup_manager.h"
#include "platform/matrix/e2ee/backup_request_outcome.h"
#include "platform/matrix/e2ee/cross_signing.h"
#include "platform/matrix/e2ee/e2ee_error.h"
#include "platform/matrix/e2ee/keys_api.h"
#include "platform/matrix/e2ee/pk.h"
#include "platform/matrix/e2ee/recovery_key.h"
#include "platform/matrix/e2ee/secret_storage_access.h"
#include "platform/matrix/e2ee/secret_sharing.h"
#include "platform/matrix/e2ee/secret_storage_bootstrap.h"
#include "platform/matrix/e2ee/signature_upload.h"
#include "platform/matrix/e2ee/signing.h"
#include "platform/matrix/store/crypto_store.h"

#include "tests/platform/matrix/e2ee/machine_test_support.h"

#include <QCoro/QCoroTimer>
#include <QSignalSpy>
#include <QTimer>

#include <algorithm>
#include <map>

using namespace Qt::StringLiterals;
using nlohmann::json;
using zv::platform::json::readString;
using zv::test::runTask;

namespace matrix::test {
namespace {

using namespace matrix::e2ee;

// The handler's answers, step by step, and the steps it was asked.
struct Script {
    std::map<BootstrapStep, BootstrapAnswer> answers;
    std::vector<BootstrapStatus> seen;

    bool asked(BootstrapStep step) const
    {
        return std::any_of(seen.begin(), seen.end(), [step](const auto& status) { return status.step == step; });
    }
};

QCoro::Task<BootstrapAnswer> answerFrom(std::shared_ptr<Script> script, BootstrapStatus status)
{
    script->seen.push_back(status);
    BootstrapAnswer answer;
    if (const auto found = script->answers.find(status.step); found != script->answers.end())
        answer = found->second;
    co_return answer;
}

BootstrapHandler handlerFor(std::shared_ptr<Script> script)
{
    return [script](BootstrapStatus status) { return answerFrom(script, std::move(status)); };
}

BootstrapAnswer yes()
{
    BootstrapAnswer answer;
    answer.yes = true;
    return answer;
}

// Answers a password stage with the account password once; a refused password is not tried again.
struct PasswordUia {
    QString userId;
    QString password;
    int rounds = 0;
    QStringList offered;
};

QCoro::Task<std::optional<json>> answerUia(std::shared_ptr<PasswordUia> uia, UiaState state)
{
    ++uia->rounds;
    uia->offered = state.nextStages();
    if (!state.errcode.isEmpty() || !uia->offered.contains(u"m.login.password"_s))
        co_return std::nullopt;
    json auth = uiaPasswordAuth(state.session, uia->userId, uia->password);
    co_return auth;
}

UiaResponder responderFor(std::shared_ptr<PasswordUia> uia)
{
    return [uia](const UiaState& state) { return answerUia(uia, state); };
}

// One device's backup and set-up objects.
struct Encryption {
    explicit Encryption(TestDevice& device)
        : backup(device.api, device.store->crypto(), *device.machine)
        , bootstrap(device.api, *device.machine, backup)
        , storage(device.api, device.userId())
    {
    }

    BackupManager backup;
    SecretStorageBootstrap bootstrap;
    SecretStorageAccess storage;
};

// A first set-up: new key (with the passphrase when one is given), new cross-signing keys, a new backup.
BootstrapResult setUp(Encryption& encryption, const QString& passphrase, std::shared_ptr<PasswordUia> uia = {})
{
    auto script = std::make_shared<Script>();
    BootstrapAnswer newKey;
    newKey.passphrase = passphrase;
    script->answers[BootstrapStep::AskNewKey] = newKey;
    script->answers[BootstrapStep::AskSetUpCrossSigning] = yes();
    script->answers[BootstrapStep::AskSetUpBackup] = yes();
    UiaResponder responder;
    if (uia)
        responder = responderFor(uia);
    return runTask(encryption.bootstrap.run(handlerFor(script), responder), std::chrono::seconds(60));
}

QString serverMasterKey(TestDevice& device)
{
    const json answer = runTask(queryKeys(*device.api, {device.userId()}));
    const json master = answer.value("master_keys", json::object()).value(device.userId().toStdString(), json());
    const auto key = CrossSigningKey::fromJson(master);
    return key ? key->publicKey : QString();
}

qint64 serverBackupCount(Encryption& encryption)
{
    const auto version = runTask(encryption.backup.currentVersion());
    return version ? version->count : -1;
}

// ---- restore on a new device

enum class Unlock { RecoveryKey, Passphrase };
enum class Scope { All, Room, Session };

struct RestoreCase {
    const char* name;
    Unlock unlock;
    Scope scope;
};

class BackupRestore : public MachineSynapse, public ::testing::WithParamInterface<RestoreCase> {};

TEST_P(BackupRestore, NewDeviceOfTheSameUserReadsHistoryFromTheBackup)
{
    const QString passphrase = u"correct horse battery staple"_s;
    auto& first = newDevice(u"restore"_s);
    const QString roomId = encryptedRoom(first, {});
    const QString eventId = first.sendEncrypted(roomId, u"written before the new device"_s);
    const QString sessionId = first.machine->outboundSessionId(roomId);

    Encryption firstEncryption(first);
    const bool withPassphrase = GetParam().unlock == Unlock::Passphrase;
    const auto setUpResult = setUp(firstEncryption, withPassphrase ? passphrase : QString());
    ASSERT_FALSE(setUpResult.recoveryKey.isEmpty());
    ASSERT_FALSE(setUpResult.backupVersion.isEmpty());
    EXPECT_TRUE(setUpResult.crossSigningCreated);
    EXPECT_GE(runTask(firstEncryption.backup.uploadPendingKeys()), 1);
    EXPECT_GE(serverBackupCount(firstEncryption), 1);
    // Nothing is waiting any more: a second upload sends nothing.
    EXPECT_EQ(runTask(firstEncryption.backup.uploadPendingKeys()), 0);

    auto& second = anotherDevice(first);
    Encryption secondEncryption(second);
    const auto keyId = runTask(secondEncryption.storage.defaultKeyId());
    ASSERT_TRUE(keyId);
    const auto description = runTask(secondEncryption.storage.keyDescription(*keyId));
    ASSERT_TRUE(description);
    EXPECT_EQ(description->passphrase.has_value(), withPassphrase);
    SecretStorageKey key;
    if (withPassphrase)
        key = runTask(SecretStorageAccess::unlockWithPassphrase(*keyId, *description, passphrase));
    else
        key = SecretStorageAccess::unlockWithRecoveryKey(*keyId, *description, setUpResult.recoveryKey);
    const auto secret = runTask(secondEncryption.storage.readSecret(u"m.megolm_backup.v1"_s, key));
    ASSERT_TRUE(secret);
    const auto privateKey = zv::platform::crypto::decodeUnpaddedBase64(*secret);
    ASSERT_TRUE(privateKey);

    // Before the restore the history does not decrypt.
    const std::optional<json> event = runTask(
        second.api->request("GET", Api::clientPath({u"rooms"_s, roomId, u"event"_s, eventId})));
    ASSERT_EQ(readString(*event, "type"), u"m.room.encrypted"_s);
    EXPECT_FALSE(second.machine->decryptRoomEvent(roomId, *event).decrypted());

    const auto version = runTask(secondEncryption.backup.enable(*privateKey));
    EXPECT_EQ(version.version, setUpResult.backupVersion);
    EXPECT_TRUE(secondEncryption.backup.canRestore());
    BackupManager::RestoreResult restored;
    switch (GetParam().scope) {
    case Scope::All:
        restored = runTask(secondEncryption.backup.restoreAll());
        break;
    case Scope::Room:
        restored = runTask(secondEncryption.backup.restoreRoom(roomId));
        break;
    case Scope::Session:
        restored = runTask(secondEncryption.backup.restoreSession(roomId, sessionId));
        EXPECT_EQ(runTask(secondEncryption.backup.restoreSession(roomId, u"no-such-session"_s)).total, 0);
        break;
    }
    EXPECT_GE(restored.imported, 1);
    EXPECT_EQ(restored.failed, 0);

    const auto decrypted = second.machine->decryptRoomEvent(roomId, *event);
    ASSERT_TRUE(decrypted.decrypted());
    EXPECT_EQ(readString(decrypted.event->value("content", json::object()), "body"),
              u"written before the new device"_s);
    // Anyone holding the backup key could have put it there: it proves nothing about the sender.
    EXPECT_FALSE(decrypted.info.authenticated);
    const auto stored = second.store->crypto().inboundGroupSession(roomId, sessionId);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->source, RoomKeySource::Backup);
    EXPECT_FALSE(stored->waitingForBackup);
}

INSTANTIATE_TEST_SUITE_P(Table, BackupRestore,
                         ::testing::Values(RestoreCase{"RecoveryKeyAll", Unlock::RecoveryKey, Scope::All},
                                           RestoreCase{"PassphraseRoom", Unlock::Passphrase, Scope::Room},
                                           RestoreCase{"RecoveryKeySession", Unlock::RecoveryKey, Scope::Session}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MachineSynapse, WrongRecoveryKeyOrPassphraseDoesNotOpenStoredSecrets)
{
    auto& device = newDevice(u"wrongkey"_s);
    Encryption encryption(device);
    const auto result = setUp(encryption, u"the right passphrase"_s);
    const auto keyId = runTask(encryption.storage.defaultKeyId());
    ASSERT_TRUE(keyId);
    const auto description = runTask(encryption.storage.keyDescription(*keyId));
    ASSERT_TRUE(description);

    const QString otherKey = encodeRecoveryKey(zv::platform::crypto::randomBytes(32));
    EXPECT_THROW(SecretStorageAccess::unlockWithRecoveryKey(*keyId, *description, otherKey), E2eeError);
    EXPECT_THROW(runTask(SecretStorageAccess::unlockWithPassphrase(*keyId, *description, u"wrong"_s)), E2eeError);
    // The right one still opens the secrets.
    const auto key = SecretStorageAccess::unlockWithRecoveryKey(*keyId, *description, result.recoveryKey);
    EXPECT_TRUE(runTask(encryption.storage.readSecret(u"m.cross_signing.master"_s, key)));

    // A key with the right form but not this one cannot read a secret either.
    const SecretStorageKey forged(*keyId, zv::platform::crypto::randomBytes(32));
    EXPECT_THROW(runTask(encryption.storage.readSecret(u"m.cross_signing.master"_s, forged)), E2eeError);
}

// ---- cross-signing reset with user-interactive auth

struct ResetCase {
    const char* name;
    bool rightPassword;
};

class CrossSigningReset : public MachineSynapse, public ::testing::WithParamInterface<ResetCase> {};

TEST_P(CrossSigningReset, ReplacingTheKeysNeedsTheAccountPassword)
{
    auto& device = newDevice(u"reset"_s);
    Encryption encryption(device);
    setUp(encryption, {});
    const QString firstMaster = serverMasterKey(device);
    ASSERT_FALSE(firstMaster.isEmpty());
    const auto firstKeyId = runTask(encryption.storage.defaultKeyId());
    EXPECT_TRUE(device.machine->isMasterKeyTrusted(device.userId()));

    auto uia = std::make_shared<PasswordUia>();
    uia->userId = device.userId();
    uia->password = GetParam().rightPassword ? device.user.password : u"not the password"_s;
    auto script = std::make_shared<Script>();
    script->answers[BootstrapStep::AskWipeSecretStorage] = yes();
    script->answers[BootstrapStep::AskSetUpCrossSigning] = yes();
    script->answers[BootstrapStep::AskSetUpBackup] = yes();

    if (!GetParam().rightPassword) {
        EXPECT_THROW(runTask(encryption.bootstrap.run(handlerFor(script), responderFor(uia)), std::chrono::seconds(60)),
                     MatrixException);
        EXPECT_TRUE(script->asked(BootstrapStep::Error));
        EXPECT_FALSE(script->asked(BootstrapStep::Done));
        EXPECT_FALSE(script->seen.back().lastError.contains(uia->password));
        EXPECT_EQ(serverMasterKey(device), firstMaster);
        // The refused run left secret storage as it was.
        EXPECT_EQ(runTask(encryption.storage.defaultKeyId()), firstKeyId);
        return;
    }

    const auto result = runTask(encryption.bootstrap.run(handlerFor(script), responderFor(uia)),
                                std::chrono::seconds(60));
    EXPECT_GE(uia->rounds, 1);
    EXPECT_TRUE(uia->offered.contains(u"m.login.password"_s));
    EXPECT_FALSE(result.recoveryKey.isEmpty());
    ASSERT_TRUE(script->asked(BootstrapStep::Done));
    EXPECT_EQ(script->seen.back().recoveryKey, result.recoveryKey);

    const QString newMaster = serverMasterKey(device);
    EXPECT_FALSE(newMaster.isEmpty());
    EXPECT_NE(newMaster, firstMaster);
    // The new master key is signed by this device, and this device by the new self-signing key.
    EXPECT_TRUE(device.machine->isMasterKeyTrusted(device.userId()));
    const auto own = device.store->crypto().device(device.userId(), device.deviceId());
    const auto selfSigning = device.store->crypto().crossSigningKey(device.userId(), u"self_signing"_s);
    const auto master = device.store->crypto().crossSigningKey(device.userId(), u"master"_s);
    ASSERT_TRUE(own && selfSigning && master);
    EXPECT_EQ(master->publicKey(), newMaster);
    EXPECT_TRUE(isDeviceCrossSigned(own->keys, *CrossSigningKey::fromJson(selfSigning->key),
                                    *CrossSigningKey::fromJson(master->key)));
}

INSTANTIATE_TEST_SUITE_P(Table, CrossSigningReset,
                         ::testing::Values(ResetCase{"RightPassword", true}, ResetCase{"WrongPassword", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MachineSynapse, SetUpWithExistingSecretStorageCanStopBeforeWipingIt)
{
    auto& device = newDevice(u"existing"_s);
    Encryption encryption(device);
    const auto first = setUp(encryption, {});
    const QString master = serverMasterKey(device);

    // The handler keeps the old store and does not unlock it: nothing on the server may change.
    auto script = std::make_shared<Script>();
    BootstrapAnswer stop;
    stop.abort = true;
    script->answers[BootstrapStep::AskUnlockSecretStorage] = stop;
    EXPECT_THROW(runTask(encryption.bootstrap.run(handlerFor(script))), BootstrapAborted);
    EXPECT_TRUE(script->asked(BootstrapStep::AskWipeSecretStorage));
    EXPECT_FALSE(script->asked(BootstrapStep::AskNewKey));
    EXPECT_EQ(serverMasterKey(device), master);
    const auto keyId = runTask(encryption.storage.defaultKeyId());
    ASSERT_TRUE(keyId);
    const auto description = runTask(encryption.storage.keyDescription(*keyId));
    ASSERT_TRUE(description);
    EXPECT_NO_THROW(SecretStorageAccess::unlockWithRecoveryKey(*keyId, *description, first.recoveryKey));

    // Using the existing store with its recovery key keeps cross-signing and the backup when asked to.
    auto keep = std::make_shared<Script>();
    keep->answers[BootstrapStep::AskUseExistingSecretStorage] = yes();
    BootstrapAnswer unlock;
    unlock.recoveryKey = first.recoveryKey;
    keep->answers[BootstrapStep::AskUnlockSecretStorage] = unlock;
    const auto kept = runTask(encryption.bootstrap.run(handlerFor(keep)), std::chrono::seconds(60));
    EXPECT_TRUE(kept.recoveryKey.isEmpty());
    EXPECT_TRUE(keep->asked(BootstrapStep::AskWipeCrossSigning));
    EXPECT_TRUE(keep->asked(BootstrapStep::AskWipeBackup));
    EXPECT_FALSE(kept.crossSigningCreated);
    EXPECT_EQ(kept.backupVersion, first.backupVersion);
    EXPECT_EQ(serverMasterKey(device), master);
}

// ---- trust of a backup version

enum class AuthSigner { Nobody, OtherUnverifiedOwnDevice, ThisDevice };

struct TrustCase {
    const char* name;
    AuthSigner signer;
    bool trusted;
};

class BackupVersionTrust : public MachineSynapse, public ::testing::WithParamInterface<TrustCase> {};

TEST_P(BackupVersionTrust, OnlyATrustedVersionReceivesRoomKeys)
{
    auto& device = newDevice(u"trust"_s);
    auto& other = anotherDevice(device);
    device.machine->deviceListsChanged({device.userId()}, {});
    runTask(device.machine->queryDeviceLists({device.userId()}));
    ASSERT_EQ(device.machine->devices(device.userId()).size(), 2u);
    const QString roomId = encryptedRoom(device, {});
    device.sendEncrypted(roomId, u"a key to back up"_s);

    // A version made by someone else: the key pair is not ours.
    auto pair = PkDecryption::generate();
    json authData{{"public_key", pair.publicKey().toStdString()}};
    if (GetParam().signer == AuthSigner::OtherUnverifiedOwnDevice)
        authData = other.machine->signWithDevice(authData);
    else if (GetParam().signer == AuthSigner::ThisDevice)
        authData = device.machine->signWithDevice(authData);
    const json body{{"algorithm", "m.megolm_backup.v1.curve25519-aes-sha2"}, {"auth_data", authData}};
    runTask(device.api->request("POST", Api::clientPath({u"room_keys"_s, u"version"_s}), {}, body));

    Encryption encryption(device);
    // A private key that is not the version's never makes it trusted.
    EXPECT_THROW(runTask(encryption.backup.enable(PkDecryption::generate().privateKey())), E2eeError);
    EXPECT_FALSE(encryption.backup.isEnabled());

    if (!GetParam().trusted) {
        try {
            runTask(encryption.backup.enable());
            ADD_FAILURE() << "an untrusted version was enabled";
        } catch (const E2eeError& error) {
            EXPECT_EQ(error.code(), E2eeErrorCode::Mismatch);
        }
        EXPECT_FALSE(encryption.backup.isEnabled());
        EXPECT_EQ(runTask(encryption.backup.uploadPendingKeys()), 0);
        EXPECT_EQ(serverBackupCount(encryption), 0);
        return;
    }
    runTask(encryption.backup.enable());
    EXPECT_TRUE(encryption.backup.isEnabled());
    // Upload only: without the private key nothing can be restored.
    EXPECT_FALSE(encryption.backup.canRestore());
    EXPECT_THROW(runTask(encryption.backup.restoreAll()), E2eeError);
    EXPECT_GE(runTask(encryption.backup.uploadPendingKeys()), 1);
    EXPECT_GE(serverBackupCount(encryption), 1);
}

INSTANTIATE_TEST_SUITE_P(Table, BackupVersionTrust,
                         ::testing::Values(TrustCase{"Unsigned", AuthSigner::Nobody, false},
                                           TrustCase{"SignedByUnverifiedOwnDevice",
                                                     AuthSigner::OtherUnverifiedOwnDevice, false},
                                           TrustCase{"SignedByThisDevice", AuthSigner::ThisDevice, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MachineSynapse, NewRoomKeysAreUploadedAutomaticallyAfterTheyArrive)
{
    auto& device = newDevice(u"auto"_s);
    Encryption encryption(device);
    setUp(encryption, {});
    runTask(encryption.backup.uploadPendingKeys());
    const qint64 before = serverBackupCount(encryption);

    encryption.backup.setAutomaticUpload(true);
    const QString roomId = encryptedRoom(device, {});
    QSignalSpy uploaded(&encryption.backup, &BackupManager::keysUploaded);
    device.sendEncrypted(roomId, u"a new session"_s);
    EXPECT_TRUE(!uploaded.isEmpty() || uploaded.wait(10000));
    EXPECT_EQ(serverBackupCount(encryption), before + 1);
    EXPECT_TRUE(device.store->crypto().inboundGroupSessionsWaitingForBackup(10).empty());
}


// ---- what the session's request layer reads of backup requests

// Stands in for the session's request layer, which reports every key-backup answer to the outcome of the run
// that sent it.
class OutcomeReporter : public zv::platform::http::HttpInterceptor
{
public:
    QCoro::Task<void> afterHeaders(const zv::platform::http::HttpRequest& request,
                                   zv::platform::http::HttpStreamedResponse& response) override
    {
        if (request.url.path().contains(u"/room_keys/"_s))
            BackupRequestOutcome::recordStatus(request, response.status);
        co_return;
    }
    void onFailure(const zv::platform::http::HttpRequest& request, std::exception_ptr) override
    {
        BackupRequestOutcome::recordFailure(request);
    }
};

QCoro::Task<void> restoreInRun(BackupManager* backup, QString roomId, QString sessionId, QVariant context)
{
    auto restoring = backup->restoreSession(roomId, sessionId, context);
    co_await restoring;
}

TEST_F(MachineSynapse, OneSessionsBackupFetchTellsTheRunWhetherTheBackupHoldsTheKey)
{
    auto& first = newDevice(u"outcome"_s);
    const QString roomId = encryptedRoom(first, {});
    first.sendEncrypted(roomId, u"backed up"_s);
    const QString sessionId = first.machine->outboundSessionId(roomId);
    Encryption encryption(first);
    const auto setUpResult = setUp(encryption, {});
    ASSERT_GE(runTask(encryption.backup.uploadPendingKeys()), 1);
    const auto keyId = runTask(encryption.storage.defaultKeyId());
    ASSERT_TRUE(keyId);
    const auto description = runTask(encryption.storage.keyDescription(*keyId));
    ASSERT_TRUE(description);
    const auto key = SecretStorageAccess::unlockWithRecoveryKey(*keyId, *description, setUpResult.recoveryKey);
    const auto secret = runTask(encryption.storage.readSecret(u"m.megolm_backup.v1"_s, key));
    ASSERT_TRUE(secret);
    const auto privateKey = zv::platform::crypto::decodeUnpaddedBase64(*secret);
    ASSERT_TRUE(privateKey);

    auto& second = anotherDevice(first);
    auto http = std::make_shared<zv::platform::http::HttpClient>();
    http->addInterceptor(std::make_shared<OutcomeReporter>());
    auto api = std::make_shared<Api>(http, zv::test::homeserverUrl(), second.user.accessToken);
    BackupManager backup(api, second.store->crypto(), *second.machine);
    const QString version = runTask(backup.enable(*privateKey)).version;

    struct Case {
        QString sessionId;
        bool held;
    };
    for (const Case& which : {Case{sessionId, true}, Case{u"no-such-session"_s, false}}) {
        BackupManager* target = &backup;
        const QString session = which.sessionId;
        const auto outcome = runTask(BackupRequestOutcome::run(
            [target, roomId, session](QVariant context) { return restoreInRun(target, roomId, session, context); },
            roomId, session, version));
        EXPECT_EQ(outcome.ok, which.held) << session.toStdString();
        EXPECT_EQ(outcome.notFound, !which.held) << session.toStdString();
        EXPECT_FALSE(outcome.failed);
        EXPECT_EQ(outcome.isDefinitiveMiss(), !which.held);
    }
    EXPECT_TRUE(second.machine->hasInboundSession(roomId, sessionId));
}

// The session's backup request limiter admits each upload; while the request runs the slot is held.
struct Gate {
    bool refuse = false;
    int admitted = 0;
    int released = 0;
};

QCoro::Task<std::shared_ptr<void>> admit(std::shared_ptr<Gate> gate)
{
    if (gate->refuse)
        throw std::runtime_error("Backup request queue deadline");
    ++gate->admitted;
    co_return std::shared_ptr<void>(nullptr, [gate](void*) { ++gate->released; });
}

TEST_F(MachineSynapse, BackupUploadsWaitForAdmissionAndKeepTheirKeysWhenRefused)
{
    auto& device = newDevice(u"gate"_s);
    const QString roomId = encryptedRoom(device, {});
    device.sendEncrypted(roomId, u"to back up"_s);
    Encryption encryption(device);
    setUp(encryption, {});
    auto gate = std::make_shared<Gate>();
    encryption.backup.setRequestGate([gate] { return admit(gate); });

    gate->refuse = true;
    EXPECT_THROW(runTask(encryption.backup.uploadPendingKeys()), std::runtime_error);
    EXPECT_EQ(serverBackupCount(encryption), 0);
    EXPECT_FALSE(device.store->crypto().inboundGroupSessionsWaitingForBackup(10).empty());  // nothing lost

    gate->refuse = false;
    EXPECT_GE(runTask(encryption.backup.uploadPendingKeys()), 1);
    EXPECT_GE(gate->admitted, 1);
    EXPECT_EQ(gate->released, gate->admitted);
    EXPECT_GE(serverBackupCount(encryption), 1);
    EXPECT_TRUE(device.store->crypto().inboundGroupSessionsWaitingForBackup(10).empty());
}

QCoro::Task<std::shared_ptr<void>> admitWhenLetGo(std::shared_ptr<bool> held)
{
    while (*held)
        co_await QCoro::sleepFor(std::chrono::milliseconds(10));
    co_return std::shared_ptr<void>();
}

// An upload asked for while another one runs (the automatic one, say) returns once that one has ended: what was
// waiting when it was asked for is on the server when it returns.
TEST_F(MachineSynapse, AnUploadAskedForWhileAnotherRunsReturnsWithTheKeysOnTheServer)
{
    auto& device = newDevice(u"join"_s);
    const QString roomId = encryptedRoom(device, {});
    device.sendEncrypted(roomId, u"to back up"_s);
    Encryption encryption(device);
    setUp(encryption, {});
    auto held = std::make_shared<bool>(true);
    encryption.backup.setRequestGate([held] { return admitWhenLetGo(held); });

    auto running = encryption.backup.uploadPendingKeys(); // waits for admission
    QTimer::singleShot(300, [held] { *held = false; });
    runTask(encryption.backup.uploadPendingKeys());
    EXPECT_EQ(serverBackupCount(encryption), 1);
    EXPECT_TRUE(device.store->crypto().inboundGroupSessionsWaitingForBackup(10).empty());
    EXPECT_EQ(runTask(std::move(running)), 1);
}


// ---- nothing is signed or kept on a guess

QByteArray readSeed(Encryption& encryption, const SecretStorageKey& key, const QString& name)
{
    const auto text = runTask(encryption.storage.readSecret(name, key));
    EXPECT_TRUE(text);
    return text ? zv::platform::crypto::decodeUnpaddedBase64(*text).value_or(QByteArray()) : QByteArray();
}

bool crossSignedOnServer(TestDevice& viewer, const QString& userId, const QString& deviceId)
{
    const json answer = runTask(queryKeys(*viewer.api, {userId}));
    const auto selfSigning = CrossSigningKey::fromJson(
        answer.value("self_signing_keys", json::object()).value(userId.toStdString(), json()));
    const json keys = answer.value("device_keys", json::object())
                          .value(userId.toStdString(), json::object())
                          .value(deviceId.toStdString(), json());
    return selfSigning && isDeviceSignedBySelfSigningKey(keys, *selfSigning);
}

TEST_F(MachineSynapse, SignaturesAndSecretsAreGivenOnlyForWhatWasChecked)
{
    auto& device = newDevice(u"checked"_s);
    Encryption encryption(device);
    const auto result = setUp(encryption, {});
    const auto keyId = runTask(encryption.storage.defaultKeyId());
    ASSERT_TRUE(keyId);
    const auto description = runTask(encryption.storage.keyDescription(*keyId));
    ASSERT_TRUE(description);
    const auto key = SecretStorageAccess::unlockWithRecoveryKey(*keyId, *description, result.recoveryKey);
    const QByteArray selfSeed = readSeed(encryption, key, u"m.cross_signing.self_signing"_s);
    const QByteArray userSeed = readSeed(encryption, key, u"m.cross_signing.user_signing"_s);
    ASSERT_EQ(selfSeed.size(), 32);
    ASSERT_EQ(userSeed.size(), 32);

    auto& other = anotherDevice(device);
    const QString userId = device.userId();
    const QStringList own{userId};
    device.machine->deviceListsChanged(own, {});
    runTask(device.machine->queryDeviceLists(own));
    SignatureUpload upload(device.api, *device.machine, device.store->crypto());

    // An own device nobody verified, or a key that is not our self-signing key: refused, nothing sent.
    EXPECT_THROW(runTask(upload.signOwnDevice(other.deviceId(), selfSeed)), E2eeError);
    EXPECT_THROW(runTask(upload.signOwnDevice(device.deviceId(), userSeed)), E2eeError);
    EXPECT_THROW(runTask(upload.signOwnDevice(device.deviceId(), zv::platform::crypto::randomBytes(32))), E2eeError);
    EXPECT_FALSE(crossSignedOnServer(device, userId, other.deviceId()));
    // Once a verification marked it, the device is signed and every device of ours sees it cross-signed.
    ASSERT_TRUE(device.store->crypto().setDeviceVerified(userId, other.deviceId(), other.machine->identityKeys().ed25519,
                                                         true));
    runTask(upload.signOwnDevice(other.deviceId(), selfSeed));
    EXPECT_TRUE(crossSignedOnServer(device, userId, other.deviceId()));

    // Another user's master key: only once a verification marked it, and only with our user-signing key.
    auto& carol = newDevice(u"carol"_s);
    Encryption carolEncryption(carol);
    setUp(carolEncryption, {});
    const QStringList carols{carol.userId()};
    runTask(device.machine->queryDeviceLists(carols));
    EXPECT_THROW(runTask(upload.signUserMasterKey(carol.userId(), userSeed)), E2eeError);
    const auto carolMaster = device.store->crypto().crossSigningKey(carol.userId(), u"master"_s);
    ASSERT_TRUE(carolMaster);
    ASSERT_TRUE(device.store->crypto().setCrossSigningKeyVerified(carol.userId(), carolMaster->publicKey(), true));
    EXPECT_THROW(runTask(upload.signUserMasterKey(carol.userId(), selfSeed)), E2eeError);
    runTask(upload.signUserMasterKey(carol.userId(), userSeed));
    ASSERT_TRUE(device.store->crypto().setCrossSigningKeyVerified(carol.userId(), carolMaster->publicKey(), false));
    EXPECT_TRUE(device.machine->isMasterKeyTrusted(carol.userId()));  // through our signature, now on the server

    // Secrets are kept only as the private half of the account's own public keys.
    SecretSharing sharing(device.api, *device.machine, device.store->crypto());
    const QString selfSigningName = u"m.cross_signing.self_signing"_s;
    const QString backupName = u"m.megolm_backup.v1"_s;
    EXPECT_FALSE(sharing.cacheSecret(selfSigningName, zv::platform::crypto::encodeUnpaddedBase64(userSeed)));
    EXPECT_FALSE(sharing.cacheSecret(selfSigningName, "not base64 at all"));
    EXPECT_TRUE(sharing.cacheSecret(selfSigningName, zv::platform::crypto::encodeUnpaddedBase64(selfSeed)));
    const auto backupText = runTask(encryption.storage.readSecret(backupName, key));
    ASSERT_TRUE(backupText);
    const QByteArray foreignBackupKey =
        zv::platform::crypto::encodeUnpaddedBase64(zv::platform::crypto::randomBytes(32));
    EXPECT_FALSE(runTask(sharing.takeReceivedSecret(backupName, foreignBackupKey)));
    EXPECT_FALSE(sharing.isCached(backupName));
    EXPECT_TRUE(runTask(sharing.takeReceivedSecret(backupName, *backupText)));
    EXPECT_EQ(sharing.secret(backupName), backupText->trimmed());
}

} // namespace
} // namespace matrix::test
