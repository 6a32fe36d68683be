// Set-up, reset and restore of an account's encryption through the session's encryption engine, against the
// local homeserver and the real keyring: a first device sets up secret storage, cross-signing and the key
// backup, a second set-up is refused without wiping anything, resets answer the server's password stage (or
// fail with the texts the security screens recognise), and another device of the account restores the room
// keys with the recovery key or the passphrase and then reads a message sent before it existed.
#include "tests/core/matrix/session/session_fixture.h"

#include "core/matrix/accounts/matrix_service_error.h"
#include "core/matrix/crypto/matrix_crypto_service.h"
#include "core/matrix/crypto/restore/key_restore_hooks.h"
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/services/app_log_service.h"
#include "platform/crypto/random.h"
#include "platform/json/qt_json.h"
#include "platform/http/http_client.h"
#include "platform/matrix/api/auth_api.h"
#include "platform/matrix/api/matrix_api.h"
#include "platform/matrix/api/matrix_exception.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/e2ee/backup_manager.h"
#include "platform/matrix/e2ee/client_encryption.h"
#include "platform/matrix/e2ee/cross_signing.h"
#include "platform/matrix/e2ee/crypto_machine.h"
#include "platform/matrix/e2ee/secret_sharing.h"
#include "platform/matrix/e2ee/secret_storage_bootstrap.h"
#include "platform/matrix/model/room.h"
#include "platform/matrix/store/matrix_store.h"
#include "platform/matrix/timeline/event_sender.h"
#include "tests/core/matrix/crypto/setup/backed_up_first_device.h"
#include "tests/support/case_names.h"
#include "tests/support/secret_storage_setup.h"

#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using nlohmann::json;

namespace zv::test {
namespace {

using namespace matrix::e2ee;

QString failureOf(QCoro::Task<void> task)
{
    try {
        runTask(std::move(task), 90s);
    } catch (const MatrixServiceError& failure) {
        return failure.message();
    }
    return u"(no failure)"_s;
}

template <class T>
QCoro::Task<void> dropResult(QCoro::Task<T> task)
{
    co_await std::move(task);
}

class MatrixCryptoSetupSynapse : public MatrixSessionFixture
{
protected:
    void SetUp() override
    {
        MatrixSessionFixture::SetUp();
        defaultHomeserver_ = homeserverUrl().toString();
        AppLogService::clear();
    }

    void TearDown() override
    {
        first_.stop();
        MatrixSessionFixture::TearDown();
    }

    static json get(MatrixService& service, const QString& path)
    {
        return runTask(service.client().request("GET", path));
    }

    static QString defaultKeyId(MatrixService& service)
    {
        const QString path = matrix::Api::clientPath({u"user"_s, service.client().userId(), u"account_data"_s,
            u"m.secret_storage.default_key"_s});
        return platform::json::readString(get(service, path), "key");
    }

    static json backupVersion(MatrixService& service)
    {
        return get(service, matrix::Api::clientPath({u"room_keys"_s, u"version"_s}));
    }

    // The own user's keys as the server hands them to everyone (POST /keys/query).
    static json ownKeysOnServer(MatrixService& service)
    {
        json body;
        body["device_keys"][service.client().userId().toStdString()] = json::array();
        return runTask(service.client().request("POST", matrix::Api::clientPath({u"keys"_s, u"query"_s}), {}, body));
    }

    static QString masterKeyOnServer(MatrixService& service)
    {
        const std::string userId = service.client().userId().toStdString();
        const json answer = ownKeysOnServer(service);
        return QString::fromStdString(answer.value("master_keys", json::object()).value(userId, json::object()).dump());
    }

    static bool logged(const QString& tag, const QString& start)
    {
        const auto logs = AppLogService::logs();
        return std::any_of(logs.begin(), logs.end(),
            [&](const LogEntry& entry) { return entry.tag == tag && entry.message.startsWith(start); });
    }

    FirstDevice first_;
};

TEST_F(MatrixCryptoSetupSynapse, SetUpIsRefusedASecondTimeAndResetsAnswerThePasswordStage)
{
    const auto user = runTask(registerUser(u"crypto-setup"_s));
    MatrixService& service = startSignedIn(user);
    MatrixCryptoService& crypto = service.cryptoService();
    EXPECT_FALSE(runTask(crypto.accountMayHaveExistingKeys())) << "a new account holds nothing to lose";

    const QString key = runTask(crypto.bootstrapSecretStorage(user.password), 90s);
    ASSERT_FALSE(key.isEmpty());
    EXPECT_EQ(runTask(crypto.getRecoveryKey()), key);
    const QString keyId = defaultKeyId(service);
    EXPECT_FALSE(keyId.isEmpty());
    const QString version = platform::json::readString(backupVersion(service), "version");
    EXPECT_FALSE(version.isEmpty());
    const QString master = masterKeyOnServer(service);
    EXPECT_NE(master, u"{}"_s);
    SecretSharing* secrets = crypto.secretSharing(service.currentClient());
    ASSERT_NE(secrets, nullptr);
    for (const QString& name : SecretSharing::sharedSecretNames())
        EXPECT_TRUE(secrets->isCached(name)) << name.toStdString();
    EXPECT_TRUE(runTask(crypto.accountMayHaveExistingKeys()));
    runTask(crypto.setupKeyBackup(), 60s);
    EXPECT_TRUE(logged(u"E2EE"_s, u"Key backup sau khi tải lên: version="_s + version));

    // A second set-up wipes nothing.
    EXPECT_EQ(failureOf(dropResult(crypto.bootstrapSecretStorage(user.password))),
        u"Existing SSSS found. Please restore instead of creating new."_s);
    EXPECT_EQ(defaultKeyId(service), keyId);
    EXPECT_EQ(platform::json::readString(backupVersion(service), "version"), version);
    EXPECT_EQ(masterKeyOnServer(service), master);
    EXPECT_EQ(runTask(crypto.getRecoveryKey()), key);

    // Replacing the cross-signing keys needs the account password; failed resets change nothing.
    struct Refused {
        std::optional<QString> password;
        QString failure;
    };
    for (const Refused& attempt : {Refused{u"wrong password"_s,
                                       u"UIA_INVALID_PASSWORD: Mật khẩu tài khoản không đúng (M_FORBIDDEN)"_s},
             Refused{std::nullopt, u"UIA_PASSWORD_REQUIRED: stages={m.login.password}"_s}}) {
        EXPECT_EQ(failureOf(dropResult(crypto.bootstrapCrossSigning(QString(), attempt.password))), attempt.failure);
        EXPECT_EQ(defaultKeyId(service), keyId);
        EXPECT_EQ(masterKeyOnServer(service), master);
        EXPECT_EQ(runTask(crypto.getRecoveryKey()), key);
    }
    EXPECT_TRUE(logged(u"CRYPTO"_s, u"Bootstrap cross-signing thất bại: UIA_"_s));

    const auto replaced = runTask(crypto.bootstrapCrossSigning(u"a new passphrase"_s, user.password), 90s);
    ASSERT_TRUE(replaced);
    EXPECT_NE(*replaced, key);
    EXPECT_EQ(runTask(crypto.getRecoveryKey()), replaced);
    EXPECT_NE(defaultKeyId(service), keyId);
    EXPECT_NE(masterKeyOnServer(service), master);
    EXPECT_NE(platform::json::readString(backupVersion(service), "version"), version);
    const QString newKeyId = defaultKeyId(service);
    const json description = get(service, matrix::Api::clientPath({u"user"_s, user.userId, u"account_data"_s,
        u"m.secret_storage.key."_s + newKeyId}));
    EXPECT_TRUE(description.contains("passphrase")) << "the new key is under the passphrase";
}

TEST_F(MatrixCryptoSetupSynapse, ASecondDeviceRestoresByRecoveryKeyAndReadsOldMessages)
{
    const auto user = runTask(registerUser(u"crypto-restore"_s));
    const QString recoveryKey = first_.start(user);
    ASSERT_FALSE(recoveryKey.isEmpty());
    // Sent before the second device exists, so that only the backup can give it the key.
    const QString eventId = first_.sendBackedUp(u"written before the restore"_s, false);

    MatrixService& service = startSignedIn(user);
    MatrixCryptoService& crypto = service.cryptoService();
    std::vector<QString> order;
    auto hooks = std::make_shared<KeyRestoreHooks>();
    hooks->beginAutomaticKeyRestore = [&order]() -> QCoro::Task<void> {
        order.push_back(u"begin"_s);
        co_return;
    };
    hooks->finishAutomaticKeyRestore = [&order] { order.push_back(u"finish"_s); };
    crypto.setKeyRestoreHooks(hooks);

    // Wrong keys: a malformed one and the key of another account.
    const auto otherUser = runTask(registerUser(u"crypto-restore-other"_s));
    FirstDevice stranger;
    const QString strangersKey = stranger.start(otherUser);
    stranger.stop();
    for (const QString& wrong : {u"not a recovery key"_s, strangersKey}) {
        EXPECT_EQ(failureOf(crypto.restoreKeyBackup(wrong)),
            u"Khóa phục hồi không đúng hoặc không khớp với bản sao lưu trên máy chủ."_s);
    }
    EXPECT_TRUE(order.empty()) << "nothing is paused before the key opened the store";

    // The backup holds nothing yet.
    runTask(crypto.restoreKeyBackup(recoveryKey), 90s);
    EXPECT_TRUE(crypto.lastRestoreBackupEmpty);
    EXPECT_TRUE(logged(u"E2EE"_s, u"Bản sao lưu khoá trên máy chủ RỖNG"_s));
    EXPECT_EQ(order, (std::vector<QString>{u"begin"_s, u"finish"_s}));

    EXPECT_TRUE(readMessage(service, first_.roomId, eventId).isEmpty());
    ASSERT_GE(runTask(first_.backup->uploadPendingKeys()), 1);
    runTask(crypto.restoreKeyBackup(recoveryKey), 90s);
    EXPECT_FALSE(crypto.lastRestoreBackupEmpty);
    EXPECT_EQ(readMessage(service, first_.roomId, eventId), u"written before the restore"_s);
    SecretSharing* secrets = crypto.secretSharing(service.currentClient());
    ASSERT_NE(secrets, nullptr);
    for (const QString& name : SecretSharing::sharedSecretNames())
        EXPECT_TRUE(secrets->isCached(name)) << name.toStdString();
    crypto.setKeyRestoreHooks(nullptr);
}

// A restore on a new device, with the device that set everything up still signed in or signed out by then.
struct CrossSignedRestore {
    const char* what;
    bool firstSignedOut;
};

class RestoreCrossSignsSynapse
    : public MatrixCryptoSetupSynapse
    , public ::testing::WithParamInterface<CrossSignedRestore>
{
};

TEST_P(RestoreCrossSignsSynapse, TheRestoredDeviceSignsTheMasterKeyAndCountsAsVerified)
{
    const auto user = runTask(registerUser(u"crypto-xsign"_s));
    // The registration's own session never uploads keys: the account's devices are the test's alone.
    matrix::Api registration(std::make_shared<platform::http::HttpClient>(), homeserverUrl(), user.accessToken);
    runTask(matrix::logout(registration));
    const QString recoveryKey = first_.start(user);
    ASSERT_FALSE(recoveryKey.isEmpty());
    if (GetParam().firstSignedOut) {
        // Signing out deletes the device on the server; its signature on the master key stays there.
        first_.backup.reset();
        first_.encryption.reset();
        runTask(first_.client->logout());
        first_.stop();
    }

    MatrixService& service = startSignedIn(user);
    MatrixCryptoService& crypto = service.cryptoService();
    runTask(crypto.restoreKeyBackup(recoveryKey), 90s);
    matrix::Client& client = service.client();
    CryptoMachine* machine = crypto.cryptoMachine(&client);
    ASSERT_NE(machine, nullptr);
    // The signatures go up in the background once the secrets are cached.
    EXPECT_TRUE(waitUntil([&] { return machine->isMasterKeyTrusted(user.userId) && crypto.isDeviceVerified(); }, 30s))
        << "master key signed here: " << machine->isMasterKeyTrusted(user.userId);

    const std::string userId = user.userId.toStdString();
    const json answer = ownKeysOnServer(service);
    const auto master = CrossSigningKey::fromJson(answer.value("master_keys", json::object()).value(userId, json()));
    const auto selfSigning =
        CrossSigningKey::fromJson(answer.value("self_signing_keys", json::object()).value(userId, json()));
    ASSERT_TRUE(master && selfSigning);
    const json deviceKeys =
        answer.value("device_keys", json::object()).value(userId, json::object()).value(client.deviceId().toStdString(), json());
    EXPECT_TRUE(isDeviceCrossSigned(deviceKeys, *selfSigning, *master)) << deviceKeys.dump();
    EXPECT_TRUE(isMasterKeySignedByDevice(*master, client.deviceId(), machine->identityKeys().ed25519))
        << master->object.dump();

    // The sessions page: this device and, while it is signed in, the first one, both verified.
    const auto rows = runTask(crypto.getDetailedSessions(), 30s);
    EXPECT_EQ(rows.size(), GetParam().firstSignedOut ? 1U : 2U);
    for (const DeviceSessionInfo& row : rows)
        EXPECT_TRUE(row.isVerified) << row.deviceId.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Table, RestoreCrossSignsSynapse,
    ::testing::Values(CrossSignedRestore{"first device signed out", true},
        CrossSignedRestore{"first device still signed in", false}),
    CaseName());

TEST_F(MatrixCryptoSetupSynapse, ASecondDeviceRestoresByPassphrase)
{
    const auto user = runTask(registerUser(u"crypto-passphrase"_s));
    ASSERT_FALSE(first_.start(user, u"correct horse battery"_s).isEmpty());
    const QString eventId = first_.sendBackedUp(u"kept under a passphrase"_s);

    MatrixService& service = startSignedIn(user);
    MatrixCryptoService& crypto = service.cryptoService();
    // The room service holds its own backup loads back while the restore replaces the keys.
    auto rooms = std::make_unique<MatrixRoomServiceImpl>(service);
    ASSERT_NE(crypto.keyRestoreHooks(), nullptr);
    crypto.lastRestoreBackupEmpty = true;
    EXPECT_EQ(failureOf(crypto.restoreKeyBackupWithPassphrase(u"wrong horse"_s)),
        u"Mật khẩu bảo mật không đúng. Vui lòng thử lại."_s);
    runTask(crypto.restoreKeyBackupWithPassphrase(u"correct horse battery"_s), 120s);
    EXPECT_TRUE(crypto.lastRestoreBackupEmpty) << "a passphrase restore leaves it as it was";
    EXPECT_EQ(readMessage(service, first_.roomId, eventId), u"kept under a passphrase"_s);
    rooms.reset();
    EXPECT_EQ(crypto.keyRestoreHooks(), nullptr) << "no hook outlives the room service";
}

TEST_F(MatrixCryptoSetupSynapse, RestoreWithoutSecretStorageOrEncryptionFails)
{
    const auto user = runTask(registerUser(u"crypto-nostore"_s));
    MatrixService& service = startSignedIn(user);
    MatrixCryptoService& crypto = service.cryptoService();
    EXPECT_EQ(failureOf(crypto.restoreKeyBackup(u"EsTc anything"_s)),
        u"No SSSS key found on server. Please setup security first."_s);
    EXPECT_EQ(failureOf(crypto.restoreKeyBackupWithPassphrase(u"anything"_s)), u"No SSSS key found on server"_s);
    // Without the backup secret in the account data, nothing is uploaded.
    runTask(crypto.setupKeyBackup());
    EXPECT_TRUE(logged(u"E2EE"_s, u"Key backup chưa được bật trên tài khoản"_s));
    crypto.forgetClient(service.currentClient());
    EXPECT_EQ(failureOf(crypto.restoreKeyBackup(u"EsTc anything"_s)), u"Encryption not enabled"_s);
    EXPECT_EQ(failureOf(dropResult(crypto.bootstrapSecretStorage(user.password))), u"Encryption not enabled"_s);
}

} // namespace
} // namespace zv::test
