// The encryption service of the Matrix session against the local homeserver and the real keyring: another
// device of the account, which holds every secret, verifies the service's device through the verification
// manager the service exposes; the secrets that device then shares are kept in the vault, held again after a
// restart and gone after sign-out; the key backup fetches of the service's client report to their run's
// outcome through the session's request layer.
#include "tests/core/matrix/session/session_fixture.h"
#include "tests/core/matrix/session/other_device.h"

#include "core/matrix/crypto/cached_secret_vault.h"
#include "core/matrix/crypto/matrix_crypto_service.h"
#include "platform/crypto/base64.h"
#include "platform/crypto/random.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/api/device_api.h"
#include "platform/matrix/api/matrix_api.h"
#include "platform/matrix/api/matrix_exception.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/e2ee/backup_manager.h"
#include "platform/matrix/e2ee/backup_request_outcome.h"
#include "platform/matrix/e2ee/client_encryption.h"
#include "platform/matrix/e2ee/crypto_machine.h"
#include "platform/matrix/e2ee/secret_sharing.h"
#include "platform/matrix/e2ee/secret_storage_bootstrap.h"
#include "platform/matrix/e2ee/verification_manager.h"
#include "platform/matrix/model/room.h"
#include "platform/matrix/store/crypto_store.h"
#include "platform/matrix/store/matrix_store.h"
#include "platform/matrix/timeline/event_sender.h"
#include "tests/support/secret_storage_setup.h"

#include <QTemporaryDir>

#include <stdexcept>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using nlohmann::json;

namespace zv::test {
namespace {

using namespace matrix::e2ee;

QCoro::Task<void> restoreOneSession(BackupManager* backup, QString roomId, QString sessionId, QVariant context)
{
    auto restoring = backup->restoreSession(roomId, sessionId, context);
    co_await restoring;
}

class MatrixCryptoServiceSynapse : public MatrixSessionFixture
{
protected:
    void SetUp() override
    {
        MatrixSessionFixture::SetUp();
        defaultHomeserver_ = homeserverUrl().toString();
    }

    void TearDown() override
    {
        other_.stop();
        MatrixSessionFixture::TearDown();
    }

    static SecretSharing* secretsOf(MatrixService& service)
    {
        return service.cryptoService().secretSharing(service.currentClient());
    }

    static bool holdsEverySecret(MatrixService& service)
    {
        SecretSharing* secrets = secretsOf(service);
        const QStringList names = SecretSharing::sharedSecretNames();
        return secrets && std::all_of(names.begin(), names.end(), [&](const QString& name) {
            return secrets->isCached(name);
        });
    }

    // The other device verifies the service's device with emoji, the service side answering through the
    // verification manager the crypto service exposes.
    void verifyWithTheOtherDevice(MatrixService& service)
    {
        VerificationManager* manager = service.cryptoService().verificationManager(service.currentClient());
        ASSERT_NE(manager, nullptr);
        std::shared_ptr<KeyVerification> incoming;
        const int subscription = manager->subscribeRequests(
            [&](const std::shared_ptr<KeyVerification>& request) { incoming = request; });
        // The new device publishes its keys a moment after its sign-in; until then the other device refuses it.
        std::shared_ptr<KeyVerification> outgoing;
        ASSERT_TRUE(waitUntil([&] {
            try {
                outgoing = runTask(other_.encryption->verification().requestVerification(service.client().deviceId()));
            } catch (const std::invalid_argument&) {
            }
            return outgoing != nullptr;
        }, 30s));
        ASSERT_TRUE(waitUntil([&] { return incoming != nullptr; }, 30s));
        manager->unsubscribeRequests(subscription);
        ASSERT_NO_FATAL_FAILURE(confirmSasOnBothSides(*outgoing, *incoming));
    }

    // The other device sets up the account; the service signs in to it and takes its key backup into use with
    // the backup key the other device holds.
    void signInWithTheBackupInUse(const QString& localpart)
    {
        const auto user = runTask(registerUser(localpart));
        other_.start(user);
        ASSERT_FALSE(HasFatalFailure());
        const auto backupKey = other_.encryption->secrets().secret(u"m.megolm_backup.v1"_s);
        ASSERT_TRUE(backupKey);
        const auto privateKey = platform::crypto::decodeUnpaddedBase64(*backupKey);
        ASSERT_TRUE(privateKey);
        service_ = &startService();
        runTask(service_->initialize());
        runTask(service_->loginWithPassword(homeserverUrl().toString(), user.password, user.userId), 60s);
        backup_ = service_->cryptoService().keyBackup(service_->currentClient());
        ASSERT_NE(backup_, nullptr);
        version_ = runTask(backup_->enable(*privateKey)).version;
    }

    OtherDevice other_;
    MatrixService* service_ = nullptr;
    BackupManager* backup_ = nullptr;
    QString version_;
};

TEST_F(MatrixCryptoServiceSynapse, SharedSecretsAreKeptInTheVaultHeldAgainAfterARestartAndGoWithSignOut)
{
    const auto user = runTask(registerUser(u"crypto-secrets"_s));
    other_.start(user);
    ASSERT_FALSE(HasFatalFailure());

    MatrixService& service = startService();
    runTask(service.initialize());
    runTask(service.loginWithPassword(homeserverUrl().toString(), user.password, user.userId), 60s);
    ASSERT_TRUE(service.isLoggedIn());
    // Only the running client's encryption is reachable.
    EXPECT_EQ(service.cryptoService().verificationManager(nullptr), nullptr);
    ASSERT_NE(secretsOf(service), nullptr);
    EXPECT_FALSE(holdsEverySecret(service));

    verifyWithTheOtherDevice(service);
    ASSERT_FALSE(HasFatalFailure());

    // After the verification the service's device asked for the secrets; each one taken is in the vault.
    ASSERT_TRUE(waitUntil([&] { return holdsEverySecret(service); }, 30s));
    CachedSecretVault vault(MatrixSecureStore::instance());
    ASSERT_TRUE(waitUntil([&] { return runTask(vault.load(user.userId)).size() == 4; }, 10s));
    const auto stored = runTask(vault.load(user.userId));
    for (const QString& name : SecretSharing::sharedSecretNames()) {
        EXPECT_EQ(stored.at(name), other_.encryption->secrets().secret(name)) << name.toStdString();
        EXPECT_TRUE(keyringKeys().contains(u"vanu_matrix_"_s + CachedSecretVault::entryName(name, user.userId)));
    }
    // The next run holds them again at once, without another verification.
    const QString deviceId = service.client().deviceId();
    stopService(service);
    MatrixService& next = startService();
    runTask(next.initialize(), 60s);
    ASSERT_TRUE(next.isLoggedIn());
    ASSERT_EQ(next.client().deviceId(), deviceId);
    ASSERT_TRUE(holdsEverySecret(next));
    for (const QString& name : SecretSharing::sharedSecretNames())
        EXPECT_EQ(secretsOf(next)->secret(name), other_.encryption->secrets().secret(name)) << name.toStdString();

    runTask(next.logout(), 60s);
    expectNothingOfTheAccountLeft();
    EXPECT_TRUE(runTask(vault.load(user.userId)).empty());
}

TEST_F(MatrixCryptoServiceSynapse, KeyBackupFetchesOfTheServicesClientReportToTheirRun)
{
    signInWithTheBackupInUse(u"crypto-outcome"_s);
    ASSERT_FALSE(HasFatalFailure());
    BackupManager* backup = backup_;
    const QString version = version_;

    struct Case {
        QString sessionId;
        bool held;
    };
    const QString roomId = other_.roomId;
    for (const Case& which : {Case{other_.sessionId, true}, Case{u"no-such-session"_s, false}}) {
        const QString session = which.sessionId;
        const auto outcome = runTask(BackupRequestOutcome::run(
            [backup, roomId, session](QVariant context) { return restoreOneSession(backup, roomId, session, context); },
            roomId, session, version));
        EXPECT_EQ(outcome.ok, which.held) << session.toStdString();
        EXPECT_EQ(outcome.notFound, !which.held) << session.toStdString();
        EXPECT_FALSE(outcome.failed);
        EXPECT_EQ(outcome.isDefinitiveMiss(), !which.held);
    }
}

// Once the backup is in use, the room keys this device makes afterwards reach it without anyone asking for an
// upload: another device restoring later reads the messages sent now.
TEST_F(MatrixCryptoServiceSynapse, RoomKeysMadeAfterTheBackupIsEnabledAreBackedUpWithoutBeingAsked)
{
    signInWithTheBackupInUse(u"crypto-autobackup"_s);
    ASSERT_FALSE(HasFatalFailure());
    MatrixService& service = *service_;
    const QString version = version_;

    matrix::Client& client = service.client();
    ASSERT_TRUE(runTask(client.waitForRoomJoined(other_.roomId, 20s), 30s));
    ASSERT_TRUE(waitUntil([&] { return client.room(other_.roomId) && client.room(other_.roomId)->isEncrypted(); }));
    const nlohmann::ordered_json message{{"msgtype", "m.text"}, {"body", "sent after the backup was enabled"}};
    runTask(client.sender().sendWithoutEcho(other_.roomId, u"m.room.message"_s, message), 30s);
    CryptoMachine* machine = service.cryptoService().cryptoMachine(&client);
    ASSERT_NE(machine, nullptr);
    const QString sessionId = machine->outboundSessionId(other_.roomId);
    ASSERT_FALSE(sessionId.isEmpty());
    ASSERT_NE(sessionId, other_.sessionId);

    const QString path = matrix::Api::clientPath({u"room_keys"_s, u"keys"_s, other_.roomId, sessionId});
    const matrix::Query query{{u"version"_s, version}};
    const auto heldByTheServer = [&] {
        try {
            runTask(client.request("GET", path, query));
            return true;
        } catch (const matrix::MatrixException& error) {
            if (!error.isNotFound())
                throw;
            return false;
        }
    };
    EXPECT_TRUE(waitUntil(heldByTheServer, 20s));
    // Marked as backed up, so it is not sent again.
    EXPECT_TRUE(waitUntil([&] { return client.store().crypto().inboundGroupSessionsWaitingForBackup(100).empty(); }, 10s));
}

// Room keys that reached the device while the application was closed (or killed): the next run applies its
// first sync only once the encryption is in place, so the keys open the messages they came for.
TEST_F(MatrixCryptoServiceSynapse, RoomKeysThatCameWhileTheAppWasClosedOpenTheirMessagesAfterTheRestart)
{
    const auto user = runTask(registerUser(u"crypto-closed"_s));
    other_.start(user);
    ASSERT_FALSE(HasFatalFailure());
    MatrixService& first = startSignedIn(user);
    const QString deviceId = first.client().deviceId();
    ASSERT_TRUE(runTask(first.client().waitForRoomJoined(other_.roomId, 20s), 30s));
    stopService(first);

    // The other device starts a new session while the service's device is away: its key waits on the server.
    CryptoMachine& sender = other_.encryption->machine();
    ASSERT_TRUE(waitUntil([&] {
        const auto devices = sender.devices(user.userId);
        return std::any_of(devices.begin(), devices.end(), [&](const auto& device) { return device.deviceId == deviceId; });
    }, 30s));
    sender.discardOutboundSession(other_.roomId);
    const nlohmann::ordered_json message{{"msgtype", "m.text"}, {"body", "sent while the app was closed"}};
    runTask(other_.client->sender().sendWithoutEcho(other_.roomId, u"m.room.message"_s, message), 30s);
    const auto shares = sender.sharedWith(other_.roomId);
    ASSERT_TRUE(std::any_of(shares.begin(), shares.end(), [&](const auto& share) { return share.deviceId == deviceId; }));

    MatrixService& next = startService();
    runTask(next.initialize());
    ASSERT_TRUE(next.isLoggedIn());
    EXPECT_TRUE(waitUntil([&] {
        const auto room = next.client().room(other_.roomId);
        return room && room->lastEvent() && room->lastEvent()->body() == u"sent while the app was closed"_s;
    }, 30s));
}

// Sync start renames the device without waiting; the run may end (and the service with it) before the server
// answers.
TEST_F(MatrixCryptoServiceSynapse, ADeviceRenameAnsweredAfterTheServiceWentEndsQuietly)
{
    const auto user = runTask(registerUser(u"crypto-rename"_s));
    other_.start(user);
    ASSERT_FALSE(HasFatalFailure());
    matrix::Client* client = other_.client.get();
    auto crypto = std::make_unique<MatrixCryptoService>(&MatrixSecureStore::instance());
    ASSERT_TRUE(runTask(crypto->getDevicesDeduped(client)));  // the device list is cached
    auto renaming = crypto->updateDeviceDisplayName(client, client->deviceId(), u"Renamed late"_s);
    crypto.reset();
    // Whatever comes next may take the service's memory.
    std::vector<std::vector<unsigned char>> reused;
    for (int i = 0; i < 16; ++i)
        reused.emplace_back(sizeof(MatrixCryptoService), 0xA5);
    EXPECT_NO_THROW(runTask(std::move(renaming), 30s));
    matrix::Api api(std::make_shared<platform::http::HttpClient>(), homeserverUrl(), client->accessToken());
    EXPECT_EQ(runTask(matrix::getDevice(api, client->deviceId())).displayName, u"Renamed late"_s);
}

} // namespace
} // namespace zv::test
