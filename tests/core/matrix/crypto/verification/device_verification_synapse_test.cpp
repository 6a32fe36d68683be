// Verification of another device of ours against the local homeserver: the service's device starts it
// through the encryption service, drives it through a VerificationCoordinator and, once the emoji match on
// both devices, gets the secrets and the room keys of the backup from the other device. Every encrypted
// to-device request of a start carries the start's binding to the session's request layer; a start toward
// this device, a removed device or with a send the target cannot read fails and sends nothing.
#include "tests/core/matrix/session/other_device.h"
#include "tests/core/matrix/session/session_fixture.h"
#include "tests/interop/interop_peer.h"

#include "core/matrix/crypto/matrix_crypto_service.h"
#include "core/matrix/crypto/verification/device_verification_start.h"
#include "core/matrix/crypto/verification/verification_coordinator.h"
#include "core/matrix/crypto/verification/verification_send_guard.h"
#include "core/matrix/server/local_http_interceptor.h"
#include "platform/http/http_interceptor.h"
#include "platform/matrix/e2ee/crypto_machine.h"
#include "platform/matrix/e2ee/secret_sharing.h"
#include "platform/matrix/e2ee/verification_manager.h"
#include "platform/matrix/store/crypto_store.h"
#include "platform/matrix/store/matrix_store.h"

#include <QDateTime>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using nlohmann::json;

namespace zv::test {
namespace {

using matrix::e2ee::KeyVerification;
using matrix::e2ee::KeyVerificationState;
using platform::http::HttpDecision;
using platform::http::HttpRequest;

// Watches the encrypted to-device requests that reach the server and whether each carried a start's binding.
class ToDeviceRecorder final : public platform::http::HttpInterceptor
{
public:
    QCoro::Task<HttpDecision> beforeSend(HttpRequest& request) override
    {
        if (BoundVerificationSendGuard::isEncryptedToDevicePath(request.url.path()))
            bound.push_back(BoundVerificationSendGuard::bindingOf(request) != nullptr);
        co_return HttpDecision::proceed();
    }

    std::vector<bool> bound; // one entry per encrypted to-device request, in order
};

// A fault no real library produces: the target's ciphertext is emptied on its way to the request layer.
class CiphertextEraser final : public platform::http::HttpInterceptor
{
public:
    explicit CiphertextEraser(QString userId)
        : userId_(std::move(userId))
    {
    }

    QCoro::Task<HttpDecision> beforeSend(HttpRequest& request) override
    {
        if (!BoundVerificationSendGuard::isEncryptedToDevicePath(request.url.path()))
            co_return HttpDecision::proceed();
        json body = json::parse(request.body.toStdString(), nullptr, false);
        if (body.is_object() && body["messages"].is_object() && body["messages"][userId_.toStdString()].is_object()) {
            for (auto& [device, message] : body["messages"][userId_.toStdString()].items())
                message["ciphertext"] = json::object();
            request.body = QByteArray::fromStdString(body.dump());
        }
        co_return HttpDecision::proceed();
    }

private:
    QString userId_;
};

class DeviceVerificationSynapse : public MatrixSessionFixture
{
protected:
    void SetUp() override
    {
        MatrixSessionFixture::SetUp();
        defaultHomeserver_ = homeserverUrl().toString();
    }

    void TearDown() override
    {
        if (subscription_ && other_.encryption)
            other_.encryption->verification().unsubscribeRequests(subscription_);
        other_.stop();
        MatrixSessionFixture::TearDown();
    }

    MatrixService& signInSecondDevice(const TestUser& user)
    {
        MatrixService& service = startService();
        runTask(service.initialize());
        runTask(service.loginWithPassword(homeserverUrl().toString(), user.password, user.userId), 60s);
        EXPECT_TRUE(service.isLoggedIn());
        subscription_ = other_.encryption->verification().subscribeRequests(
            [this](const std::shared_ptr<KeyVerification>& request) { incoming_ = request; });
        incoming_.reset();
        return service;
    }

    std::optional<DeviceVerificationStartFailure> failureOf(MatrixCryptoService& crypto, const QString& deviceId)
    {
        try {
            runTask(crypto.startDeviceVerification(deviceId), 40s);
        } catch (const DeviceVerificationStartException& failed) {
            return failed.failure();
        }
        return std::nullopt;
    }

    // The other device syncs a few times; a request sent to it would have arrived by then.
    bool otherDeviceGotARequest()
    {
        for (int pass = 0; pass < 3; ++pass)
            syncOnce(*other_.client);
        return incoming_ != nullptr;
    }

    // One sync pass; a pass that found nothing new within its limit is no failure here.
    static void syncOnce(matrix::Client& client)
    {
        try {
            runTask(client.oneShotSync(2s), 10s);
        } catch (const std::exception&) {
        }
    }

    // The verified device holds every secret of the other device and the room key its backup kept.
    void expectSecretsAndTheBackedUpRoomKey(MatrixCryptoService& crypto, matrix::Client* client)
    {
        matrix::e2ee::SecretSharing* secrets = crypto.secretSharing(client);
        ASSERT_NE(secrets, nullptr);
        EXPECT_TRUE(waitUntil([&] {
            const QStringList names = matrix::e2ee::SecretSharing::sharedSecretNames();
            return std::all_of(names.begin(), names.end(), [&](const QString& name) { return secrets->isCached(name); });
        }, 60s));
        EXPECT_TRUE(waitUntil([&] {
            return crypto.cryptoMachine(client)->hasInboundSession(other_.roomId, other_.sessionId);
        }, 60s)) << "the room key of the backup was not restored after the verification";
    }

    // A user whose first device holds every secret and a backed-up room key, and the service's device signed
    // in as a second device of that user, its encrypted to-device requests watched by recorder_.
    void beginWithTwoDevices(const QString& prefix)
    {
        user_ = runTask(registerUser(prefix));
        other_.start(user_);
        ASSERT_FALSE(HasFatalFailure());
        service_ = &signInSecondDevice(user_);
        crypto_ = &service_->cryptoService();
        client_ = service_->currentClient();
        ASSERT_NE(client_, nullptr);
        recorder_ = std::make_shared<ToDeviceRecorder>();
        client_->httpClient()->addInterceptor(recorder_);
    }

    OtherDevice other_;
    std::shared_ptr<KeyVerification> incoming_;
    int subscription_ = 0;
    TestUser user_;
    MatrixService* service_ = nullptr;
    MatrixCryptoService* crypto_ = nullptr;
    matrix::Client* client_ = nullptr;
    std::shared_ptr<ToDeviceRecorder> recorder_;
};

TEST_F(DeviceVerificationSynapse, AnOwnDeviceVerifiedByEmojiThroughACoordinatorGetsTheSecretsAndTheBackedUpRoomKeys)
{
    ASSERT_NO_FATAL_FAILURE(beginWithTwoDevices(u"verify-emoji"_s));
    MatrixCryptoService& crypto = *crypto_;
    matrix::Client* client = client_;
    const auto& recorder = recorder_;
    const QString otherDeviceId = other_.client->deviceId();

    // Two starts toward one device while the first runs share it; the register counts it before it exists.
    auto first = crypto.startDeviceVerification(otherDeviceId);
    auto second = crypto.startDeviceVerification(otherDeviceId);
    EXPECT_TRUE(crypto.hasActiveVerification(client));
    const auto verification = runTask(std::move(first), 40s);
    EXPECT_EQ(runTask(std::move(second), 5s), verification);
    ASSERT_TRUE(verification);
    EXPECT_EQ(verification->state(), KeyVerificationState::waitingAccept);
    ASSERT_FALSE(recorder->bound.empty());
    for (const bool bound : recorder->bound)
        EXPECT_TRUE(bound) << "an encrypted send of the start went out without the start's binding";
    const std::size_t sentByTheStart = recorder->bound.size();

    ASSERT_TRUE(waitUntil([&] { return incoming_ != nullptr; }, 30s));
    EXPECT_EQ(incoming_->transactionId(), verification->transactionId());
    VerificationCoordinator coordinator(verification, crypto.verificationSteps());
    runTask(incoming_->acceptVerification());
    ASSERT_TRUE(waitUntil([&] { return verification->state() == KeyVerificationState::askChoice; }, 30s));
    runTask(coordinator.chooseSas());
    ASSERT_TRUE(waitUntil([&] {
        return verification->state() == KeyVerificationState::askSas && incoming_->state() == KeyVerificationState::askSas;
    }, 30s));
    EXPECT_TRUE(verification->startedVerification);
    ASSERT_EQ(verification->sasNumbers(), incoming_->sasNumbers());
    runTask(coordinator.confirmSas());
    runTask(incoming_->acceptSas());
    ASSERT_TRUE(waitUntil([&] {
        return verification->state() == KeyVerificationState::done && incoming_->state() == KeyVerificationState::done;
    }, 30s)) << matrix::e2ee::keyVerificationStateText(verification->state()).toStdString();
    // Sends after the start are the verification's own: no binding travels with them.
    for (std::size_t i = sentByTheStart; i < recorder->bound.size(); ++i)
        EXPECT_FALSE(recorder->bound[i]);
    EXPECT_FALSE(crypto.hasActiveVerification(client));
    EXPECT_FALSE(crypto.hasUnfinishedVerification(client));

    expectSecretsAndTheBackedUpRoomKey(crypto, client);
}

TEST_F(DeviceVerificationSynapse, AnOwnDeviceThatScansTheOtherDevicesCodeTrustsTheMasterKeyOnceTheScanIsConfirmed)
{
    ASSERT_NO_FATAL_FAILURE(beginWithTwoDevices(u"verify-qr"_s));
    const TestUser& user = user_;
    MatrixCryptoService& crypto = *crypto_;
    matrix::Client* client = client_;
    matrix::e2ee::CryptoMachine* machine = crypto.cryptoMachine(client);
    ASSERT_FALSE(machine->isMasterKeyTrusted(user.userId));

    const auto verification = runTask(crypto.startDeviceVerification(other_.client->deviceId()), 40s);
    ASSERT_TRUE(waitUntil([&] { return incoming_ != nullptr; }, 30s));
    VerificationCoordinator coordinator(verification, crypto.verificationSteps());
    runTask(incoming_->acceptVerification());
    ASSERT_TRUE(waitUntil([&] { return verification->state() == KeyVerificationState::askChoice; }, 30s));
    const QByteArray shown = incoming_->qrCode();
    ASSERT_FALSE(shown.isEmpty());

    runTask(coordinator.reciprocate(MatrixQrPayload(shown)), 30s);
    ASSERT_TRUE(waitUntil([&] { return incoming_->state() == KeyVerificationState::confirmQRScan; }, 30s));
    // The scanned code alone gives no trust: only the other device's confirmation does.
    EXPECT_FALSE(machine->isMasterKeyTrusted(user.userId));
    runTask(incoming_->acceptQRScanConfirmation());
    ASSERT_TRUE(waitUntil([&] { return verification->state() == KeyVerificationState::done; }, 30s))
        << matrix::e2ee::keyVerificationStateText(verification->state()).toStdString();
    EXPECT_TRUE(waitUntil([&] { return machine->isMasterKeyTrusted(user.userId); }, 30s));
    expectSecretsAndTheBackedUpRoomKey(crypto, client);
}

TEST_F(DeviceVerificationSynapse, StartsTowardThisDeviceARemovedDeviceOrWithAnUnreadableSendFailAndSendNothing)
{
    ASSERT_NO_FATAL_FAILURE(beginWithTwoDevices(u"verify-fail"_s));
    const TestUser& user = user_;
    MatrixCryptoService& crypto = *crypto_;
    matrix::Client* client = client_;
    const auto& recorder = recorder_;

    EXPECT_EQ(failureOf(crypto, client->deviceId()), DeviceVerificationStartFailure::targetUnavailable);
    EXPECT_EQ(failureOf(crypto, QString()), DeviceVerificationStartFailure::targetUnavailable);

    // A device that signed in and out again is gone from the account's list once it is fetched anew.
    {
        QTemporaryDir folder;
        matrix::ClientOptions options;
        options.clientName = u"short-lived device"_s;
        options.databasePath = folder.filePath(u"gone.db"_s);
        options.storeKey = platform::crypto::randomBytes(32);
        matrix::Client gone(std::move(options), std::make_shared<platform::http::HttpClient>());
        runTask(gone.loginWithPassword(homeserverUrl(), user.localpart, user.password));
        const QString goneId = gone.deviceId();
        runTask(gone.logout());
        runTask(gone.dispose());
        ASSERT_TRUE(waitUntil([&] {
            syncOnce(*client);
            runTask(crypto.refreshDeviceKeysForUsers(client, {user.userId}));
            const auto devices = crypto.cryptoMachine(client)->devices(user.userId);
            return std::none_of(devices.begin(), devices.end(), [&](const auto& device) { return device.deviceId == goneId; });
        }, 30s));
        EXPECT_EQ(failureOf(crypto, goneId), DeviceVerificationStartFailure::targetUnavailable);
    }
    EXPECT_TRUE(recorder->bound.empty());

    // The target's ciphertext is lost before a request layer with the engine's check: the request never
    // reaches the server, and the start fails for want of an Olm message the target can read.
    LocalHttpInterceptorOptions checked;
    checked.verificationGuard = crypto.verificationSendGuard();
    client->httpClient()->addInterceptor(std::make_shared<CiphertextEraser>(user.userId));
    client->httpClient()->addInterceptor(std::make_shared<LocalHttpInterceptor>(checked));
    auto reached = std::make_shared<ToDeviceRecorder>();
    client->httpClient()->addInterceptor(reached);
    EXPECT_EQ(failureOf(crypto, other_.client->deviceId()), DeviceVerificationStartFailure::olmUnavailable);
    EXPECT_FALSE(recorder->bound.empty());
    EXPECT_TRUE(reached->bound.empty()) << "a send the target cannot read reached the server";
    EXPECT_FALSE(otherDeviceGotARequest());
    EXPECT_FALSE(crypto.hasActiveVerification(client));
}

TEST_F(DeviceVerificationSynapse, TheRegisterFollowsIncomingRequestsOfTheBoundClientAndDropsIdleOnesAndOtherSessions)
{
    ASSERT_NO_FATAL_FAILURE(beginWithTwoDevices(u"verify-register"_s));
    const TestUser& user = user_;
    MatrixService& service = *service_;
    MatrixCryptoService& crypto = *crypto_;
    matrix::Client* client = client_;
    matrix::e2ee::VerificationManager* manager = crypto.verificationManager(client);
    ASSERT_NE(manager, nullptr);
    const QString ourDevice = client->deviceId();

    // Bound to the service's client, the register picks up the request the other device sends.
    EXPECT_FALSE(crypto.hasActiveVerification(client));
    const auto request = [&] {
        incoming_.reset();
        std::shared_ptr<KeyVerification> outgoing;
        EXPECT_TRUE(waitUntil([&] {
            try {
                outgoing = runTask(other_.encryption->verification().requestVerification(ourDevice));
            } catch (const std::invalid_argument&) {
            }
            return outgoing != nullptr;
        }, 30s));
        std::shared_ptr<KeyVerification> arrived;
        EXPECT_TRUE(waitUntil([&] {
            arrived = manager->verification(outgoing ? outgoing->transactionId() : QString());
            return arrived != nullptr;
        }, 30s));
        return arrived;
    };
    const auto fresh = request();
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(crypto.hasActiveVerification(client));
    EXPECT_TRUE(crypto.hasUnfinishedVerification(client));
    // Asking about a client that has nothing in the register leaves it bound as it was.
    EXPECT_FALSE(crypto.hasActiveVerification(other_.client.get()));
    EXPECT_TRUE(crypto.hasActiveVerification(client));
    crypto.releaseVerification(fresh);
    EXPECT_FALSE(crypto.hasActiveVerification(client));

    // A request whose last step lies more than 600 s back is unfinished but no longer active.
    const qint64 longAgo = QDateTime::currentMSecsSinceEpoch() - 601'000;
    other_.encryption->verification().setClock([longAgo] { return longAgo; });
    manager->setClock([longAgo] { return longAgo; });
    const auto idle = request();
    ASSERT_TRUE(idle);
    EXPECT_TRUE(crypto.hasUnfinishedVerification(client));
    EXPECT_FALSE(crypto.hasActiveVerification(client));
    EXPECT_FALSE(crypto.hasUnfinishedVerification(client));
    other_.encryption->verification().setClock({});
    manager->setClock({});

    // After signing out and in again (another client, another session) the old client's requests are gone.
    const auto pending = request();
    ASSERT_TRUE(pending);
    EXPECT_TRUE(crypto.hasActiveVerification(client));
    runTask(service.logout(), 60s);
    runTask(service.loginWithPassword(homeserverUrl().toString(), user.password, user.userId), 60s);
    matrix::Client* next = service.currentClient();
    ASSERT_NE(next, nullptr);
    EXPECT_FALSE(crypto.hasActiveVerification(next));
    EXPECT_FALSE(crypto.hasUnfinishedVerification(next));
}

TEST_F(DeviceVerificationSynapse, ThePeerOfAnIndependentImplementationIsVerifiedByEmojiThroughACoordinator)
{
    const auto user = runTask(registerUser(u"verify-interop"_s));
    MatrixService& service = startService();
    runTask(service.initialize());
    runTask(service.loginWithPassword(homeserverUrl().toString(), user.password, user.userId), 60s);
    ASSERT_TRUE(service.isLoggedIn());
    MatrixCryptoService& crypto = service.cryptoService();
    matrix::Client* client = service.currentClient();

    InteropPeer peer;
    const json login = peer.call({{"cmd", "login"}, {"homeserver", homeserverUrl().toString().toStdString()},
        {"user", user.localpart.toStdString()}, {"password", user.password.toStdString()}});
    const QString peerDevice = QString::fromStdString(login.value("deviceId", std::string()));
    ASSERT_FALSE(peerDevice.isEmpty());

    // The peer's keys reach the server a moment after its sign-in; until then the start finds no such device.
    std::shared_ptr<KeyVerification> verification;
    ASSERT_TRUE(waitUntil([&] {
        try {
            verification = runTask(crypto.startDeviceVerification(peerDevice), 40s);
        } catch (const DeviceVerificationStartException& failed) {
            EXPECT_EQ(failed.failure(), DeviceVerificationStartFailure::targetUnavailable);
        }
        return verification != nullptr;
    }, 30s));
    const json accepted = peer.call({{"cmd", "verifyAccept"}, {"timeoutMs", 30000}});
    const std::string flowId = accepted.value("flowId", std::string());
    EXPECT_EQ(QString::fromStdString(flowId), verification->transactionId());
    ASSERT_TRUE(waitUntil([&] { return verification->state() == KeyVerificationState::askChoice; }, 30s));

    VerificationCoordinator coordinator(verification, crypto.verificationSteps());
    runTask(coordinator.chooseSas());
    const json peerSas = peer.call({{"cmd", "verifySas"}, {"flowId", flowId}, {"timeoutMs", 30000}});
    ASSERT_TRUE(waitUntil([&] { return verification->state() == KeyVerificationState::askSas; }, 30s));
    EXPECT_EQ(peerSas.at("decimals").get<std::vector<int>>(), verification->sasNumbers());
    runTask(coordinator.confirmSas());
    const json confirmed = peer.call({{"cmd", "verifyConfirm"}, {"flowId", flowId}, {"timeoutMs", 30000}});
    EXPECT_TRUE(confirmed.value("deviceVerified", false));
    ASSERT_TRUE(waitUntil([&] { return verification->state() == KeyVerificationState::done; }, 30s))
        << matrix::e2ee::keyVerificationStateText(verification->state()).toStdString() << " "
        << verification->cancelReason().toStdString();
    const auto stored = client->store().crypto().device(user.userId, peerDevice);
    ASSERT_TRUE(stored.has_value());
    EXPECT_TRUE(stored->verified);
}

} // namespace
} // namespace zv::test
