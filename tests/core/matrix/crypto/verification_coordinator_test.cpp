// The gate of a verification's user actions, over two of our devices verifying each other in memory.
#include "core/matrix/crypto/verification/verification_coordinator.h"

#include "tests/platform/matrix/e2ee/verification_pair.h"
#include "tests/support/wait_until.h"

#include <QCoroSignal>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Qt::StringLiterals;
using matrix::e2ee::KeyVerification;
using matrix::e2ee::KeyVerificationState;
using matrix::e2ee::test::DeviceHost;
using matrix::e2ee::test::VerificationPair;
using zv::test::runTask;

namespace zv {
namespace {

// The encryption service's side, recording what the coordinator asked of it.
class RecordingSteps : public VerificationCoordinatorSteps
{
public:
    explicit RecordingSteps(const DeviceHost& host) : host_(host) {}

    QCoro::Task<void> prepareVerificationKeys(Verification, std::optional<QByteArray> scanned) override
    {
        calls << (scanned ? u"prepare:scanned"_s : u"prepare"_s);
        if (failPrepareOnce) {
            failPrepareOnce = false;
            throw std::runtime_error("key query failed");
        }
        if (holdPrepare) // held until the test releases it
            co_await qCoro(&release, &QTimer::timeout);
        if (scanned)
            scannedBytes = *scanned;
    }
    QCoro::Task<void> finalizeQrVerification(Verification) override
    {
        calls << u"finalize"_s;
        co_return;
    }
    void syncSasStarterRole(KeyVerification&) override { calls << u"sync"_s; }
    QCoro::Task<void> continueDeviceVerificationStart(Verification, std::function<QCoro::Task<void>()> action) override
    {
        calls << u"continue"_s;
        co_await action();
    }
    QCoro::Task<void> secretStorageStep(Verification, std::optional<QString> recoveryKey, bool skip) override
    {
        calls << (skip ? u"ssss:skip"_s : u"ssss:"_s + recoveryKey.value_or(QString()));
        co_return;
    }
    bool clientHasUserId() const override { return true; }
    QCoro::Task<void> generateQrCode(Verification) override
    {
        calls << u"qr"_s;
        co_return;
    }
    qint64 nowMs() const override { return host_.clock; }

    QStringList calls;
    bool failPrepareOnce = false;
    bool holdPrepare = false;
    QTimer release;
    QByteArray scannedBytes;

private:
    const DeviceHost& host_;
};

class CoordinatedPair : public VerificationPair
{
protected:
    // A asks, B's request waits for its user.
    void request()
    {
        atA = KeyVerification::outgoing(a, b.deviceId());
        runTask(atA->sendRequest());
        pump();
        ASSERT_TRUE(atB);
        ASSERT_EQ(atB->state(), KeyVerificationState::askAccept);
    }

    int sent(const DeviceHost& host, const QString& type) const
    {
        return int(std::count_if(host.log.begin(), host.log.end(), [&](const auto& s) { return s.type == type; }));
    }

    RecordingSteps stepsA{a};
    RecordingSteps stepsB{b};
};

TEST_F(CoordinatedPair, AcceptPressedTwiceQuicklySendsOneReady)
{
    request();
    VerificationCoordinator coordinator(atB, stepsB);
    stepsB.holdPrepare = true;
    auto first = coordinator.acceptIncoming();
    EXPECT_TRUE(coordinator.isBusy());
    runTask(coordinator.acceptIncoming()); // finds the first in flight
    stepsB.release.start(0);
    runTask(std::move(first));
    EXPECT_FALSE(coordinator.isBusy());
    EXPECT_EQ(sent(b, u"m.key.verification.ready"_s), 1);
    // Without cross-signing the library made no code of ours at the acceptance: the coordinator asks for one.
    EXPECT_EQ(stepsB.calls, (QStringList{u"prepare"_s, u"qr"_s, u"sync"_s}));
    pump();
    EXPECT_EQ(atA->state(), KeyVerificationState::askChoice);
}

TEST_F(CoordinatedPair, EmojiComparedThroughBothCoordinatorsVerifiesBothDevices)
{
    withCrossSigning(true, true);
    request();
    VerificationCoordinator atAGate(atA, stepsA);
    VerificationCoordinator atBGate(atB, stepsB);
    runTask(atBGate.acceptIncoming());
    pump();

    const QStringList callsBefore = stepsB.calls;
    runTask(atBGate.confirmSas()); // the emoji are not shown yet: nothing happens
    EXPECT_EQ(stepsB.calls, callsBefore);
    EXPECT_EQ(atB->state(), KeyVerificationState::askChoice);

    runTask(atAGate.chooseSas());
    EXPECT_TRUE(atA->startedVerification);
    pump();
    ASSERT_EQ(atA->state(), KeyVerificationState::askSas);
    ASSERT_EQ(atB->state(), KeyVerificationState::askSas);
    const int startsBefore = sent(a, u"m.key.verification.start"_s);
    runTask(atAGate.chooseSas()); // chosen already
    EXPECT_EQ(sent(a, u"m.key.verification.start"_s), startsBefore);

    runTask(atAGate.confirmSas());
    runTask(atBGate.confirmSas());
    pump();
    EXPECT_EQ(atA->state(), KeyVerificationState::done);
    EXPECT_EQ(atB->state(), KeyVerificationState::done);
    EXPECT_FALSE(a.verifiedDevices.empty());
    EXPECT_FALSE(b.verifiedDevices.empty());

    const auto sentBefore = b.log.size();
    runTask(atBGate.cancel()); // finished: nothing to cancel
    runTask(atBGate.rejectSas());
    EXPECT_EQ(b.log.size(), sentBefore);
}

TEST_F(CoordinatedPair, RejectedEmojiCancelTheVerification)
{
    request();
    VerificationCoordinator atAGate(atA, stepsA);
    VerificationCoordinator atBGate(atB, stepsB);
    runTask(atBGate.acceptIncoming());
    pump();
    runTask(atAGate.chooseSas());
    pump();
    runTask(atBGate.rejectSas());
    pump();
    EXPECT_EQ(atA->state(), KeyVerificationState::error);
    EXPECT_EQ(atB->state(), KeyVerificationState::error);
    EXPECT_TRUE(nothingVerified());
}

TEST_F(CoordinatedPair, AScannedCodeIsReciprocatedConfirmedAndCompletedOnBothSides)
{
    withCrossSigning(true, false); // A shows its code, B scans it
    request();
    VerificationCoordinator atAGate(atA, stepsA);
    VerificationCoordinator atBGate(atB, stepsB);
    runTask(atBGate.acceptIncoming());
    pump();
    ASSERT_FALSE(atA->qrCode().isEmpty());

    // The scanner handed the code over as base64 text: the coordinator normalises it once more.
    const auto scanned = MatrixQrPayload::fromScannerBytes(atA->qrCode().toBase64());
    ASSERT_TRUE(scanned.has_value());
    runTask(atBGate.reciprocate(*scanned));
    EXPECT_EQ(stepsB.scannedBytes, atA->qrCode());
    EXPECT_EQ(atB->state(), KeyVerificationState::showQRSuccess);
    EXPECT_TRUE(stepsB.calls.contains(u"finalize"_s));
    pump();
    ASSERT_EQ(atA->state(), KeyVerificationState::confirmQRScan);

    runTask(atAGate.confirmQrScan());
    pump();
    EXPECT_EQ(atA->state(), KeyVerificationState::done);
    EXPECT_EQ(atB->state(), KeyVerificationState::done);
    EXPECT_EQ(stepsA.calls.first(), u"prepare"_s);
    EXPECT_FALSE(a.verifiedDevices.empty());
}

TEST_F(CoordinatedPair, AnIdleVerificationRefusesActionsButCanStillBeCancelled)
{
    request();
    VerificationCoordinator coordinator(atB, stepsB);
    b.clock += VerificationCoordinator::kIdleLimitMs;
    runTask(coordinator.acceptIncoming());
    EXPECT_TRUE(stepsB.calls.isEmpty());
    EXPECT_EQ(atB->state(), KeyVerificationState::askAccept);

    runTask(coordinator.cancel());
    EXPECT_EQ(atB->state(), KeyVerificationState::error);
    EXPECT_EQ(atB->cancelCode(), u"m.user"_s);
    EXPECT_EQ(sent(b, u"m.key.verification.cancel"_s), 1);
}

TEST_F(CoordinatedPair, AFailingStepLeavesTheCoordinatorFreeToTryAgain)
{
    request();
    VerificationCoordinator coordinator(atB, stepsB);
    stepsB.failPrepareOnce = true;
    EXPECT_THROW(runTask(coordinator.acceptIncoming()), std::runtime_error);
    EXPECT_FALSE(coordinator.isBusy());
    EXPECT_EQ(atB->state(), KeyVerificationState::askAccept);
    runTask(coordinator.acceptIncoming());
    EXPECT_EQ(atB->state(), KeyVerificationState::askChoice);
}

TEST_F(CoordinatedPair, SecretStorageArgumentsAreCheckedBeforeTheState)
{
    request();
    VerificationCoordinator coordinator(atB, stepsB);
    EXPECT_THROW(runTask(coordinator.openSecretStorage(QString(), true)), std::invalid_argument);
    EXPECT_THROW(runTask(coordinator.openSecretStorage(u"EsTc 1234"_s, true)), std::invalid_argument);
    runTask(coordinator.openSecretStorage(QString()));   // no key: nothing
    runTask(coordinator.openSecretStorage(u"EsTc"_s));    // not asked for secret storage: nothing
    runTask(coordinator.openSecretStorage(std::nullopt, true));
    EXPECT_TRUE(stepsB.calls.isEmpty());
}

} // namespace
} // namespace zv
