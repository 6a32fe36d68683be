// A self-verification between two clients of one user, each with its encryption installed, driven only by the
// clients' own sync loops: the verification events reach the verification manager through the client's
// to-device intake, the master key trust of the new device takes effect through an uploaded signature, the
// device that holds the cross-signing keys signs the new device, and the new device asks for the secrets and
// gets them. A third device that nobody verified asks too, and is refused.
#include "platform/matrix/e2ee/backup_manager.h"
#include "platform/matrix/e2ee/client_encryption.h"
#include "platform/matrix/e2ee/cross_signing.h"
#include "platform/matrix/e2ee/keys_api.h"
#include "platform/matrix/e2ee/secret_sharing.h"
#include "platform/matrix/e2ee/secret_storage_bootstrap.h"
#include "platform/matrix/e2ee/signing.h"
#include "platform/matrix/e2ee/verification_manager.h"
#include "platform/matrix/store/crypto_store.h"
#include "platform/matrix/store/matrix_store.h"

#include "tests/platform/matrix/client/client_test_fixture.h"
#include "tests/support/secret_storage_setup.h"

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using nlohmann::json;
using zv::test::runTask;

namespace matrix::test {
namespace {

using namespace matrix::e2ee;

class SelfVerification : public ClientSynapse
{
protected:
    void TearDown() override
    {
        encryption_.clear();
        ClientSynapse::TearDown();
    }

    ClientEncryption& encrypt(Client& client)
    {
        encryption_.push_back(std::make_unique<ClientEncryption>(client, zv::platform::crypto::randomBytes(32)));
        runTask(encryption_.back()->start());
        return *encryption_.back();
    }

    Client& anotherClientOf(const zv::test::TestUser& user, const QString& name)
    {
        Client& client = makeClient(name);
        runTask(client.loginWithPassword(zv::test::homeserverUrl(), user.localpart, user.password));
        return client;
    }

    // The device's keys and the user's cross-signing keys as the server gives them now.
    static json serverKeys(Client& client)
    {
        const QStringList users{client.userId()};
        return runTask(queryKeys(*client.sharedApi(), users));
    }

    std::vector<std::unique_ptr<ClientEncryption>> encryption_;
};

TEST_F(SelfVerification, SasBetweenOwnDevicesSignsTheNewDeviceAndSharesTheSecretsOnlyWithIt)
{
    zv::test::TestUser user;
    Client& first = loggedInClient(u"first"_s, &user);
    auto& atFirst = encrypt(first);
    const QString userId = first.userId();

    // The first device sets up cross-signing and the backup; it holds every secret.
    BackupManager backup(first.sharedApi(), first.store().crypto(), atFirst.machine());
    zv::test::setUpEverySecret(first, atFirst, backup);
    for (const QString& name : SecretSharing::sharedSecretNames())
        ASSERT_TRUE(atFirst.secrets().isCached(name)) << name.toStdString();
    ASSERT_TRUE(atFirst.machine().isMasterKeyTrusted(userId));

    Client& second = anotherClientOf(user, u"second"_s);
    auto& atSecond = encrypt(second);
    ASSERT_FALSE(atSecond.machine().isMasterKeyTrusted(userId));

    std::shared_ptr<KeyVerification> incoming;
    atSecond.verification().subscribeRequests(
        [&](const std::shared_ptr<KeyVerification>& request) { incoming = request; });
    const QString target = second.deviceId();
    auto outgoing = runTask(atFirst.verification().requestVerification(target));
    ASSERT_TRUE(waitUntil([&] { return incoming != nullptr; }, 30s));
    ASSERT_NO_FATAL_FAILURE(zv::test::confirmSasOnBothSides(*outgoing, *incoming));

    // The new device asked the verified one for what it lacked and took it.
    ASSERT_TRUE(waitUntil([&] {
        const auto names = SecretSharing::sharedSecretNames();
        return std::all_of(names.begin(), names.end(), [&](const QString& name) { return atSecond.secrets().isCached(name); });
    }, 30s));
    for (const QString& name : SecretSharing::sharedSecretNames())
        EXPECT_EQ(atSecond.secrets().secret(name), atFirst.secrets().secret(name)) << name.toStdString();

    // The master key checked by the SAS is trusted by the new device through its own uploaded signature.
    ASSERT_TRUE(waitUntil([&] { return atSecond.machine().isMasterKeyTrusted(userId); }, 30s));
    // The first device signed the new device with the self-signing key: everyone sees it cross-signed.
    ASSERT_TRUE(waitUntil([&] {
        const json keys = serverKeys(first);
        const auto selfSigning = CrossSigningKey::fromJson(
            keys.value("self_signing_keys", json::object()).value(userId.toStdString(), json()));
        const json device = keys.value("device_keys", json::object())
                                .value(userId.toStdString(), json::object())
                                .value(second.deviceId().toStdString(), json());
        return selfSigning && isDeviceSignedBySelfSigningKey(device, *selfSigning);
    }, 30s));
    const auto secondAtFirst = first.store().crypto().device(userId, second.deviceId());
    ASSERT_TRUE(secondAtFirst);
    EXPECT_TRUE(atFirst.machine().isDeviceVerified(*secondAtFirst));

    // A third device, verified by nobody, asks both for the secrets: both refuse, nothing reaches it.
    Client& third = anotherClientOf(user, u"third"_s);
    auto& atThird = encrypt(third);
    QStringList refusedAtFirst;
    QStringList refusedAtSecond;
    QObject scope;
    QObject::connect(&atFirst.secrets(), &SecretSharing::secretRequestRefused, &scope,
                     [&](const QString& device, const QString&) { refusedAtFirst << device; });
    QObject::connect(&atSecond.secrets(), &SecretSharing::secretRequestRefused, &scope,
                     [&](const QString& device, const QString&) { refusedAtSecond << device; });
    const QString everyDevice = u"*"_s;
    const QStringList asked = runTask(atThird.secrets().requestMissingSecrets(everyDevice));
    EXPECT_EQ(asked.size(), 4);
    ASSERT_TRUE(waitUntil([&] {
        return refusedAtFirst.count(third.deviceId()) == 4 && refusedAtSecond.count(third.deviceId()) == 4;
    }, 30s));
    waitUntil([] { return false; }, 2s);
    for (const QString& name : SecretSharing::sharedSecretNames())
        EXPECT_FALSE(atThird.secrets().isCached(name)) << name.toStdString();
}

} // namespace
} // namespace matrix::test
