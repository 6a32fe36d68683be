// Key verification between two devices of one user through the local homeserver: the messages travel
// Olm-encrypted as to-device events and each side reads them from its own syncs.
#include "platform/matrix/e2ee/cross_signing.h"
#include "platform/matrix/e2ee/pk.h"
#include "platform/matrix/e2ee/signing.h"
#include "platform/matrix/e2ee/verification_manager.h"
#include "platform/matrix/store/crypto_store.h"

#include "tests/platform/matrix/e2ee/machine_test_support.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;
using zv::test::runTask;

namespace matrix::test {
namespace {

using e2ee::KeyVerification;
using nlohmann::json;
using e2ee::KeyVerificationState;
using e2ee::VerificationManager;

class VerificationSynapse : public MachineSynapse
{
protected:
    // Two devices of one user, each knowing the other's keys, each with its manager.
    void SetUp() override
    {
        MachineSynapse::SetUp();
        first_ = &newDevice(u"verify"_s);
        second_ = &anotherDevice(*first_);
        for (auto* device : {first_, second_}) {
            const QStringList users{device->userId()};
            runTask(device->machine->queryDeviceLists(users));
        }
        atFirst_ = std::make_unique<VerificationManager>(*first_->machine, first_->store->crypto());
        atSecond_ = std::make_unique<VerificationManager>(*second_->machine, second_->store->crypto());
    }

    void TearDown() override
    {
        atFirst_.reset();
        atSecond_.reset();
        MachineSynapse::TearDown();
    }

    // Syncs both devices, handing the verification events to their managers, until done() holds.
    template <class Predicate>
    bool syncUntil(Predicate done)
    {
        for (int i = 0; i < 100 && !done(); ++i) {
            first_->sync();
            atFirst_->handleToDeviceEvents(first_->announced);
            second_->sync();
            atSecond_->handleToDeviceEvents(second_->announced);
            QCoreApplication::processEvents();
            QThread::msleep(50);
        }
        return done();
    }

    TestDevice* first_ = nullptr;
    TestDevice* second_ = nullptr;
    std::unique_ptr<VerificationManager> atFirst_;
    std::unique_ptr<VerificationManager> atSecond_;
};

TEST_F(VerificationSynapse, SasBetweenTwoOwnDevicesShowsTheSameEmojiAndMarksBothVerified)
{
    std::shared_ptr<KeyVerification> incoming;
    atSecond_->subscribeRequests([&](const std::shared_ptr<KeyVerification>& request) { incoming = request; });

    const QString target = second_->deviceId();
    auto outgoing = runTask(atFirst_->requestVerification(target));
    ASSERT_TRUE(outgoing);
    EXPECT_EQ(outgoing->state(), KeyVerificationState::waitingAccept);
    ASSERT_TRUE(syncUntil([&] { return incoming != nullptr; }));
    EXPECT_EQ(incoming->state(), KeyVerificationState::askAccept);
    EXPECT_EQ(incoming->deviceId(), first_->deviceId());
    EXPECT_EQ(incoming->transactionId(), outgoing->transactionId());

    // A screen that subscribes later still gets the request.
    std::shared_ptr<KeyVerification> replayed;
    const int late = atSecond_->subscribeRequests(
        [&](const std::shared_ptr<KeyVerification>& request) { replayed = request; });
    EXPECT_EQ(replayed, incoming);
    atSecond_->unsubscribeRequests(late);

    runTask(incoming->acceptVerification());
    ASSERT_TRUE(syncUntil([&] { return outgoing->state() == KeyVerificationState::askChoice; }));
    runTask(outgoing->continueVerification(u"m.sas.v1"_s));
    ASSERT_TRUE(syncUntil([&] {
        return outgoing->state() == KeyVerificationState::askSas && incoming->state() == KeyVerificationState::askSas;
    })) << e2ee::keyVerificationStateText(outgoing->state()).toStdString() << " "
        << e2ee::keyVerificationStateText(incoming->state()).toStdString();

    const auto shownFirst = outgoing->sasEmojis();
    const auto shownSecond = incoming->sasEmojis();
    ASSERT_EQ(shownFirst.size(), 7u);
    ASSERT_EQ(shownSecond.size(), 7u);
    for (size_t i = 0; i < shownFirst.size(); ++i) {
        EXPECT_EQ(shownFirst[i].symbol, shownSecond[i].symbol) << i;
        EXPECT_EQ(shownFirst[i].name, shownSecond[i].name) << i;
    }
    EXPECT_EQ(outgoing->sasNumbers(), incoming->sasNumbers());
    EXPECT_FALSE(first_->store->crypto().device(second_->userId(), second_->deviceId())->verified);

    runTask(outgoing->acceptSas());
    runTask(incoming->acceptSas());
    ASSERT_TRUE(syncUntil([&] {
        return outgoing->state() == KeyVerificationState::done && incoming->state() == KeyVerificationState::done;
    })) << e2ee::keyVerificationStateText(outgoing->state()).toStdString() << " "
        << e2ee::keyVerificationStateText(incoming->state()).toStdString();

    const auto secondAtFirst = first_->store->crypto().device(second_->userId(), second_->deviceId());
    ASSERT_TRUE(secondAtFirst);
    EXPECT_TRUE(secondAtFirst->verified);
    EXPECT_EQ(secondAtFirst->ed25519(), second_->machine->identityKeys().ed25519);
    EXPECT_TRUE(first_->machine->isDeviceVerified(*secondAtFirst));
    const auto firstAtSecond = second_->store->crypto().device(first_->userId(), first_->deviceId());
    ASSERT_TRUE(firstAtSecond);
    EXPECT_TRUE(firstAtSecond->verified);
}

TEST_F(VerificationSynapse, ACancelReachesTheOtherDeviceWithItsCode)
{
    std::shared_ptr<KeyVerification> incoming;
    atSecond_->subscribeRequests([&](const std::shared_ptr<KeyVerification>& request) { incoming = request; });
    const QString target = u"*"_s;
    auto outgoing = runTask(atFirst_->requestVerification(target));
    ASSERT_TRUE(syncUntil([&] { return incoming != nullptr; }));
    runTask(incoming->acceptVerification());
    ASSERT_TRUE(syncUntil([&] { return outgoing->state() == KeyVerificationState::askChoice; }));
    EXPECT_EQ(outgoing->deviceId(), second_->deviceId());

    runTask(outgoing->cancel());
    ASSERT_TRUE(syncUntil([&] { return incoming->state() == KeyVerificationState::error; }));
    EXPECT_EQ(incoming->cancelCode(), u"m.user"_s);
    EXPECT_TRUE(incoming->canceled());
    EXPECT_FALSE(second_->store->crypto().device(first_->userId(), first_->deviceId())->verified);
}

// A third device of the same user knows the transaction id but is not the peer: its Olm-encrypted cancel is
// not taken, and the verification goes on.
TEST_F(VerificationSynapse, AStepFromAnotherOwnDeviceIsIgnored)
{
    std::shared_ptr<KeyVerification> incoming;
    atSecond_->subscribeRequests([&](const std::shared_ptr<KeyVerification>& request) { incoming = request; });
    const QString target = second_->deviceId();
    auto outgoing = runTask(atFirst_->requestVerification(target));
    ASSERT_TRUE(syncUntil([&] { return incoming != nullptr; }));
    runTask(incoming->acceptVerification());
    ASSERT_TRUE(syncUntil([&] { return outgoing->state() == KeyVerificationState::askChoice; }));

    auto& third = anotherDevice(*first_);
    const QStringList users{third.userId()};
    runTask(third.machine->queryDeviceLists(users));
    std::vector<StoredDevice> toFirst;
    for (const auto& device : third.machine->devices(third.userId())) {
        if (device.deviceId == first_->deviceId())
            toFirst.push_back(device);
    }
    const json cancel{{"transaction_id", outgoing->transactionId().toStdString()}, {"code", "m.user"}};
    ASSERT_EQ(runTask(third.machine->sendEncryptedToDevices(u"m.key.verification.cancel"_s, cancel, toFirst)), 1);
    syncUntil([&] { return false; });
    EXPECT_EQ(outgoing->state(), KeyVerificationState::askChoice);

    runTask(outgoing->continueVerification(u"m.sas.v1"_s));
    EXPECT_TRUE(syncUntil([&] {
        return outgoing->state() == KeyVerificationState::askSas && incoming->state() == KeyVerificationState::askSas;
    }));
}

// The first device sets up cross-signing and signs the master key, so it trusts it and the second does not:
// the first shows a code (master key, the second's device key), the second scans it.
TEST_F(VerificationSynapse, QrCodeScannedByTheOtherDeviceVerifiesBothWaysOnlyOnceConfirmed)
{
    using e2ee::CrossSigningKey;
    using e2ee::CrossSigningUsage;
    const QString user = first_->userId();
    auto master = e2ee::PkSigning::generate();
    auto selfSigning = e2ee::PkSigning::generate();
    auto userSigning = e2ee::PkSigning::generate();
    e2ee::PkSigningSigner masterSigner(master);
    const auto masterKey = CrossSigningKey::create(user, CrossSigningUsage::Master, master.publicKey());
    const json keys{{"master_key", masterKey.object},
                    {"self_signing_key", CrossSigningKey::create(user, CrossSigningUsage::SelfSigning,
                                                                 selfSigning.publicKey())
                                             .signedBy(user, master.publicKey(), masterSigner)
                                             .object},
                    {"user_signing_key", CrossSigningKey::create(user, CrossSigningUsage::UserSigning,
                                                                 userSigning.publicKey())
                                             .signedBy(user, master.publicKey(), masterSigner)
                                             .object}};
    runTask(first_->api->request("POST", Api::clientPath({u"keys"_s, u"device_signing"_s, u"upload"_s}), {}, keys));
    const json masterSigned = first_->machine->signWithDevice(masterKey.object);
    const json signature{{user.toStdString(), {{master.publicKey().toStdString(), masterSigned}}}};
    runTask(first_->api->request("POST", Api::clientPath({u"keys"_s, u"signatures"_s, u"upload"_s}), {}, signature));
    for (auto* device : {first_, second_}) {
        device->sync();
        const QStringList users{user};
        runTask(device->machine->updateDeviceLists(users));
    }
    ASSERT_TRUE(first_->machine->isMasterKeyTrusted(user));
    ASSERT_FALSE(second_->machine->isMasterKeyTrusted(user));

    std::shared_ptr<KeyVerification> incoming;
    atSecond_->subscribeRequests([&](const std::shared_ptr<KeyVerification>& request) { incoming = request; });
    const QString target = second_->deviceId();
    auto outgoing = runTask(atFirst_->requestVerification(target));
    ASSERT_TRUE(syncUntil([&] { return incoming != nullptr; }));
    runTask(incoming->acceptVerification());
    ASSERT_TRUE(syncUntil([&] { return outgoing->state() == KeyVerificationState::askChoice; }));
    ASSERT_FALSE(outgoing->qrCode().isEmpty());
    const auto shown = e2ee::parseQrVerification(outgoing->qrCode());
    ASSERT_TRUE(shown.data);
    EXPECT_EQ(shown.data->mode, e2ee::QrVerificationMode::SelfVerifyingMasterKeyTrusted);

    runTask(incoming->continueVerification(u"m.reciprocate.v1"_s, outgoing->qrCode()));
    EXPECT_EQ(incoming->state(), KeyVerificationState::showQRSuccess);
    ASSERT_TRUE(syncUntil([&] { return outgoing->state() == KeyVerificationState::confirmQRScan; }));
    // Scanned, not yet confirmed: the scanner trusts nothing so far.
    EXPECT_FALSE(second_->store->crypto().crossSigningKey(user, u"master"_s)->verified);
    EXPECT_FALSE(first_->store->crypto().device(user, second_->deviceId())->verified);

    runTask(outgoing->acceptQRScanConfirmation());
    ASSERT_TRUE(syncUntil([&] {
        return outgoing->state() == KeyVerificationState::done && incoming->state() == KeyVerificationState::done;
    })) << e2ee::keyVerificationStateText(outgoing->state()).toStdString() << " "
        << e2ee::keyVerificationStateText(incoming->state()).toStdString();
    const auto secondAtFirst = first_->store->crypto().device(user, second_->deviceId());
    EXPECT_TRUE(secondAtFirst->verified);
    EXPECT_EQ(secondAtFirst->ed25519(), second_->machine->identityKeys().ed25519);
    const auto masterAtSecond = second_->store->crypto().crossSigningKey(user, u"master"_s);
    EXPECT_TRUE(masterAtSecond->verified);
    EXPECT_EQ(masterAtSecond->publicKey(), master.publicKey());
}

// The user picks a device that signed in moments after this device fetched its list, before any sync reported
// it (the server's device list shows it at once): the request is not refused and reaches that device.
TEST_F(VerificationSynapse, ADeviceThatSignedInJustAfterTheListWasFetchedCanBeAskedAtOnce)
{
    TestDevice& third = anotherDevice(*first_);
    const QStringList own{third.userId()};
    runTask(third.machine->queryDeviceLists(own));
    VerificationManager atThird(*third.machine, third.store->crypto());
    std::shared_ptr<KeyVerification> incoming;
    atThird.subscribeRequests([&](const std::shared_ptr<KeyVerification>& request) { incoming = request; });

    auto outgoing = runTask(atFirst_->requestVerification(third.deviceId()));
    ASSERT_TRUE(outgoing);
    EXPECT_EQ(outgoing->deviceId(), third.deviceId());
    for (int i = 0; i < 100 && !incoming; ++i) {
        third.sync();
        atThird.handleToDeviceEvents(third.announced);
        QThread::msleep(50);
    }
    ASSERT_TRUE(incoming);
    EXPECT_EQ(incoming->transactionId(), outgoing->transactionId());
}

TEST_F(VerificationSynapse, AnUnknownTargetIsRefusedBeforeAnythingIsSent)
{
    const QString unknown = u"NOSUCHDEVICE"_s;
    EXPECT_THROW(runTask(atFirst_->requestVerification(unknown)), std::invalid_argument);
    const QString self = first_->deviceId();
    EXPECT_THROW(runTask(atFirst_->requestVerification(self)), std::invalid_argument);
}

} // namespace
} // namespace matrix::test
