// The post-login gate, the status queries and the refusal of room-key requests, on devices of accounts of
// the local homeserver: a new account, an account with another device, and a device that set up secret
// storage, cross-signing and the key backup (then started again from the keyring, as the next run would).
#include "tests/core/matrix/crypto/gate/engine_devices.h"

#include "core/matrix/crypto/cached_secret_vault.h"
#include "core/matrix/accounts/matrix_secure_store.h"
#include "platform/matrix/e2ee/backup_manager.h"
#include "platform/matrix/e2ee/crypto_machine.h"
#include "platform/matrix/e2ee/secret_sharing.h"
#include "platform/matrix/e2ee/secret_storage_bootstrap.h"
#include "platform/matrix/store/crypto_store.h"
#include "platform/matrix/store/matrix_store.h"
#include "tests/support/secret_storage_setup.h"
#include "tests/support/wait_until.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv::test {
namespace {

const QString kGateTag = u"E2EE-GATE"_s;

class EncryptionGateSynapse : public EngineDevicesFixture
{
protected:
    static QMap<QString, bool> allFalse()
    {
        return {{u"enabled"_s, false}, {u"hasSecretStorage"_s, false}, {u"isCached"_s, false}};
    }
};

TEST_F(EncryptionGateSynapse, NewAccountNeedsSetUpAndHoldsNothing)
{
    const TestUser user = runTask(registerUser(u"gate-new"_s));
    EngineDevice& device = openDevice(user);
    AppLogService::clear();

    EXPECT_EQ(runTask(device.engine->checkEncryptionGateRequirement()), EncryptionGateRequirement::needsSetup);
    EXPECT_EQ(logLines(kGateTag), QStringList{u"Cổng mã hoá: hasBackup=false, hasCrossSigning=false, hasOtherDevices=false"_s});
    EXPECT_FALSE(runTask(device.engine->shouldPromptForRecovery(device.client.get())));

    EXPECT_TRUE(device.engine->isEncryptionEnabled());
    // Running encryption reads as enabled, whether or not the account has an online backup.
    EXPECT_EQ(runTask(device.engine->getKeyBackupState()), KeyBackupState::enabled);
    EXPECT_EQ(runTask(device.engine->getCrossSigningStatus()), allFalse());
    EXPECT_FALSE(device.engine->isCrossSigningEnabled());
    EXPECT_EQ(device.engine->currentDeviceId(), user.deviceId);
}

TEST_F(EncryptionGateSynapse, AnotherSignedInDeviceAsksForRestore)
{
    const TestUser user = runTask(registerUser(u"gate-two"_s));
    openDevice(user);
    EngineDevice& second = openDevice(user, true);
    AppLogService::clear();

    EXPECT_EQ(runTask(second.engine->checkEncryptionGateRequirement()), EncryptionGateRequirement::needsRestore);
    EXPECT_EQ(logLines(kGateTag), QStringList{u"Cổng mã hoá: hasBackup=false, hasCrossSigning=false, hasOtherDevices=true"_s});
    EXPECT_TRUE(runTask(second.engine->shouldPromptForRecovery(second.client.get())));
}

TEST_F(EncryptionGateSynapse, SignInsThatNeverUploadedKeysAreNoDeviceToRestoreFrom)
{
    // The registration session and a script's password login: both signed in, neither with device keys.
    const TestUser user = runTask(registerUser(u"gate-keyless"_s));
    runTask(passwordLogin(user));
    EngineDevice& device = openDevice(user, true);
    AppLogService::clear();

    EXPECT_EQ(runTask(device.engine->checkEncryptionGateRequirement()), EncryptionGateRequirement::needsSetup);
    EXPECT_EQ(logLines(kGateTag), QStringList{u"Cổng mã hoá: hasBackup=false, hasCrossSigning=false, hasOtherDevices=false"_s});

    // Once another sign-in runs encryption and uploads its keys, it is a device to verify with.
    openDevice(user, true);
    AppLogService::clear();
    EXPECT_EQ(runTask(device.engine->checkEncryptionGateRequirement()), EncryptionGateRequirement::needsRestore);
    EXPECT_EQ(logLines(kGateTag), QStringList{u"Cổng mã hoá: hasBackup=false, hasCrossSigning=false, hasOtherDevices=true"_s});
}

TEST_F(EncryptionGateSynapse, DeviceHoldingTheBackupKeyPassesWithoutAsking)
{
    const TestUser user = runTask(registerUser(u"gate-set"_s));
    EngineDevice& first = openDevice(user);
    setUpEverything(first);

    AppLogService::clear();
    const qsizetype sent = first.requests->paths.size();
    EXPECT_EQ(runTask(first.engine->checkEncryptionGateRequirement()), EncryptionGateRequirement::alreadyUnlocked);
    EXPECT_EQ(first.requests->paths.size(), sent) << first.requests->paths.mid(sent).join(u' ').toStdString();
    EXPECT_TRUE(logLines(kGateTag).isEmpty());

    EXPECT_TRUE(first.engine->isCrossSigningEnabled());
    const QMap<QString, bool> everything{{u"enabled"_s, true}, {u"hasSecretStorage"_s, true}, {u"isCached"_s, true}};
    EXPECT_EQ(runTask(first.engine->getCrossSigningStatus()), everything);
    EXPECT_TRUE(first.engine->isDeviceVerified());

    // The next run of the application, from what the keyring kept: the backup is enabled again at start.
    ASSERT_TRUE(waitUntil([&] {
        CachedSecretVault vault(*first.vault);
        return runTask(vault.load(user.userId)).count(u"m.megolm_backup.v1"_s) == 1;
    }, 30s));
    first.engine->forgetClient(first.client.get());
    first.current = nullptr;
    EngineDevice& again = openDevice(user, false, true, 0);
    EXPECT_EQ(runTask(again.engine->checkEncryptionGateRequirement()), EncryptionGateRequirement::alreadyUnlocked);

    // A new device of the account holds no key: it is asked to restore, and trusts the account's master key
    // only once it can vouch for it itself, not because the server lists a signature chain.
    EngineDevice& fresh = openDevice(user, true);
    AppLogService::clear();
    EXPECT_EQ(runTask(fresh.engine->checkEncryptionGateRequirement()), EncryptionGateRequirement::needsRestore);
    EXPECT_EQ(logLines(kGateTag), QStringList{u"Cổng mã hoá: hasBackup=true, hasCrossSigning=true, hasOtherDevices=true"_s});
    const auto master = fresh.client->store().crypto().crossSigningKey(user.userId, u"master"_s);
    ASSERT_TRUE(master.has_value());
    EXPECT_FALSE(master->verified);
    EXPECT_FALSE(fresh.engine->isDeviceVerified());
    const auto kept = again.client->store().crypto().crossSigningKey(user.userId, u"master"_s);
    ASSERT_TRUE(kept.has_value());
    EXPECT_TRUE(kept->verified);

    // Once the backup key reaches the new device (as another device of ours shares it), the backup is taken
    // into use and the gate lets the device through.
    const auto backupKey = again.engine->secretSharing(again.client.get())->secret(u"m.megolm_backup.v1"_s);
    ASSERT_TRUE(backupKey.has_value());
    ASSERT_TRUE(fresh.engine->secretSharing(fresh.client.get())->cacheSecret(u"m.megolm_backup.v1"_s, *backupKey));
    EXPECT_TRUE(waitUntil([&] {
        return runTask(fresh.engine->checkEncryptionGateRequirement()) == EncryptionGateRequirement::alreadyUnlocked;
    }, 30s));
}

TEST_F(EncryptionGateSynapse, RoomKeyRequestsAreRefusedWithOneWarningEach)
{
    const TestUser user = runTask(registerUser(u"gate-keys"_s));
    EngineDevice& holder = openDevice(user);
    EngineDevice& asker = openDevice(user, true);
    // Started again (a switch back to the account): still one subscription.
    runTask(holder.engine->initializeEncryption(holder.client.get()), 60s);
    AppLogService::clear();
    const qsizetype sent = holder.requests->paths.size();

    runTask(asker.engine->requestRoomKey(asker.client.get(), u"!room:localhost"_s, u"session-one"_s,
        u"sender-key"_s));
    const QString refusal = u"Deferred room key request refused: SDK did not authorize."_s;
    ASSERT_TRUE(waitUntil([&] {
        runTask(holder.client->oneShotSync(2s), 30s);
        return !logLines(u"E2EE-KEYSHARE"_s).isEmpty();
    }, 30s));
    runTask(holder.client->oneShotSync(1s), 30s);
    EXPECT_EQ(logLines(u"E2EE-KEYSHARE"_s), QStringList{refusal});
    // The asking device hears its own request and refuses nothing.
    AppLogService::clear();
    runTask(asker.client->oneShotSync(2s), 30s);
    EXPECT_TRUE(logLines(u"E2EE-KEYSHARE"_s).isEmpty());
    // Nothing went to the asking device.
    EXPECT_EQ(holder.requests->count(u"/sendToDevice/"_s), 0) << holder.requests->paths.mid(sent).join(u' ').toStdString();
}

} // namespace
} // namespace zv::test
