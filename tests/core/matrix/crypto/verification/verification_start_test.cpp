// A device-verification start without a server: the request layer's check of a start's encrypted sends
// (found through the request context), the start runner's answers to each way a start can go, and the
// request held back from answers until it went out.
#include "core/matrix/crypto/verification/device_verification_start.h"
#include "core/matrix/crypto/verification/verification_send_guard.h"

#include "tests/platform/matrix/e2ee/verification_pair.h"
#include "tests/support/run_task.h"
#include "tests/support/wait_until.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QTimer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using nlohmann::json;

namespace zv::test {
namespace {

using matrix::e2ee::KeyVerification;
using matrix::e2ee::KeyVerificationState;
using matrix::e2ee::test::DeviceHost;
using matrix::e2ee::test::kUser;
using platform::http::HttpRequest;

const QString kTarget = u"TARGETDEV"_s;

HttpRequest requestWith(const QString& path, QVariant context)
{
    HttpRequest request;
    request.method = "PUT";
    request.url = QUrl(u"https://hs.example"_s + path);
    request.context = std::move(context);
    return request;
}

std::shared_ptr<VerificationSendBinding> newBinding()
{
    auto binding = std::make_shared<VerificationSendBinding>();
    binding->userId = kUser;
    binding->deviceId = kTarget;
    binding->isCurrent = [] { return true; };
    return binding;
}

json olmMessage(json ciphertext)
{
    return json{{"algorithm", "m.olm.v1.curve25519-aes-sha2"}, {"sender_key", "k"}, {"ciphertext", std::move(ciphertext)}};
}

json sendBody(json perDevice)
{
    return json{{"messages", {{kUser.toStdString(), std::move(perDevice)}}}};
}

const json kReadable = olmMessage({{"curveKeyOfTarget", {{"type", 0}, {"body", "AwogAbc"}}}});

// ---- the request layer's check

enum class BindingState { none, armed, inactive, stale, resumed };

struct GuardCase {
    const char* name;
    const char* path;
    BindingState state;
    json body; // null: not JSON
    bool requiresCheck;
    bool allows;
};

class VerificationSendCheck : public ::testing::TestWithParam<GuardCase> {};

TEST_P(VerificationSendCheck, RefusesWhatTheTargetCannotRead)
{
    const GuardCase& which = GetParam();
    std::shared_ptr<VerificationSendBinding> binding;
    if (which.state != BindingState::none) {
        binding = newBinding();
        binding->active = which.state != BindingState::inactive;
        binding->isCurrent = [stale = which.state == BindingState::stale] { return !stale; };
        binding->resumed = which.state == BindingState::resumed;
    }
    QVariant context;
    if (binding)
        context = BoundVerificationSendGuard::contextFor(binding);
    const HttpRequest request = requestWith(QString::fromUtf8(which.path), context);
    const QString body = which.body.is_null() ? u"{not json"_s : QString::fromStdString(which.body.dump());
    BoundVerificationSendGuard guard;
    EXPECT_EQ(guard.requiresCheck(request), which.requiresCheck);
    EXPECT_EQ(guard.allows(request, body), which.allows);
}

const char* const kEncrypted = "/_matrix/client/v3/sendToDevice/m.room.encrypted/txn1";

INSTANTIATE_TEST_SUITE_P(Table, VerificationSendCheck, ::testing::Values(
    GuardCase{"outside any start", kEncrypted, BindingState::none, sendBody({{"TARGETDEV", olmMessage(json::object())}}), false, true},
    GuardCase{"readable by the target", kEncrypted, BindingState::armed, sendBody({{"TARGETDEV", kReadable}}), true, true},
    GuardCase{"path without the client prefix", "/sendToDevice/m.room.encrypted/txn1", BindingState::armed,
        sendBody({{"TARGETDEV", olmMessage(json::object())}}), true, false},
    GuardCase{"a clear verification event", "/_matrix/client/v3/sendToDevice/m.key.verification.request/txn1",
        BindingState::armed, sendBody({{"TARGETDEV", json::object()}}), false, true},
    GuardCase{"a further path segment", "/_matrix/client/v3/sendToDevice/m.room.encrypted/txn1/x", BindingState::armed,
        sendBody({{"TARGETDEV", olmMessage(json::object())}}), false, true},
    GuardCase{"two version segments", "/_matrix/client/v3/r0/sendToDevice/m.room.encrypted/txn1", BindingState::armed,
        sendBody({{"TARGETDEV", olmMessage(json::object())}}), false, true},
    GuardCase{"empty ciphertext", kEncrypted, BindingState::armed, sendBody({{"TARGETDEV", olmMessage(json::object())}}), true, false},
    GuardCase{"ciphertext with an empty body", kEncrypted, BindingState::armed,
        sendBody({{"TARGETDEV", olmMessage({{"k", {{"type", 0}, {"body", ""}}}})}}), true, false},
    GuardCase{"ciphertext entry not an object", kEncrypted, BindingState::armed,
        sendBody({{"TARGETDEV", olmMessage({{"k", "AwogAbc"}})}}), true, false},
    GuardCase{"only other devices", kEncrypted, BindingState::armed, sendBody({{"OTHERDEV", kReadable}}), true, false},
    GuardCase{"another user only", kEncrypted, BindingState::armed,
        json{{"messages", {{"@other:example.org", {{"TARGETDEV", kReadable}}}}}}, true, false},
    GuardCase{"not JSON", kEncrypted, BindingState::armed, json(), true, false},
    GuardCase{"messages not an object", kEncrypted, BindingState::armed, json{{"messages", json::array()}}, true, false},
    GuardCase{"after the start failed", kEncrypted, BindingState::inactive, sendBody({{"TARGETDEV", kReadable}}), true, false},
    GuardCase{"after the session changed", kEncrypted, BindingState::stale, sendBody({{"TARGETDEV", kReadable}}), true, false},
    GuardCase{"continuation to other devices only", kEncrypted, BindingState::resumed, sendBody({{"OTHERDEV", olmMessage(json::object())}}),
        true, true},
    GuardCase{"continuation to the target without ciphertext", kEncrypted, BindingState::resumed,
        sendBody({{"TARGETDEV", olmMessage(json::object())}, {"OTHERDEV", kReadable}}), true, false}),
    [](const auto& info) {
        std::string name = info.param.name;
        std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
        return name;
    });

TEST(VerificationSendCheck, OnlyASuccessfulEncryptedSendOfTheStartCountsAndAContinuationOnlyItsCheckedOnes)
{
    BoundVerificationSendGuard guard;
    auto binding = newBinding();
    const QVariant context = BoundVerificationSendGuard::contextFor(binding);
    guard.accepted(requestWith(u"/_matrix/client/v3/sendToDevice/m.key.verification.request/t"_s, context), 200);
    guard.accepted(requestWith(QString::fromUtf8(kEncrypted), context), 500);
    guard.accepted(requestWith(QString::fromUtf8(kEncrypted), QVariant()), 200);
    EXPECT_FALSE(binding->sendAccepted);
    guard.accepted(requestWith(QString::fromUtf8(kEncrypted), context), 200);
    EXPECT_TRUE(binding->sendAccepted);

    binding->sendAccepted = false;
    binding->resumed = true;
    const QString unchecked = u"/_matrix/client/v3/sendToDevice/m.room.encrypted/other-devices"_s;
    EXPECT_TRUE(guard.allows(requestWith(unchecked, context), QString::fromStdString(sendBody({{"OTHERDEV", kReadable}}).dump())));
    guard.accepted(requestWith(unchecked, context), 200);
    EXPECT_FALSE(binding->sendAccepted);
    const QString checked = u"/_matrix/client/v3/sendToDevice/m.room.encrypted/target"_s;
    EXPECT_TRUE(guard.allows(requestWith(checked, context), QString::fromStdString(sendBody({{"TARGETDEV", kReadable}}).dump())));
    guard.accepted(requestWith(checked, context), 200);
    EXPECT_TRUE(binding->sendAccepted);
}

// ---- the start runner

enum class Send { readable, emptyCiphertext, serverError, outlastsTheLimit, sessionChanges, asksForSecrets };

struct StartCase {
    const char* name;
    bool currentAtStart;
    bool refreshFails;
    bool refreshOutlastsTheLimit;
    bool target;
    bool olm;
    Send send;
    std::optional<DeviceVerificationStartFailure> failure; // none: started
    bool requestSent;
};

// The start's operations over an in-memory device; the "request layer" of each send is the real check with
// the request context the verification carries while the start runs. Work that outlasts the start's limit
// goes on after the runner gave up: `running` counts it, and a test waits for it before the rig goes.
struct StartRig {
    DeviceHost host{u"OWNDEV"_s};
    BoundVerificationSendGuard guard;
    bool current = true;
    int sends = 0;
    int registrations = 0;
    int running = 0;
    std::shared_ptr<VerificationSendBinding> seen;
    std::shared_ptr<KeyVerification> made;

    static QCoro::Task<void> refresh(StartRig* rig, StartCase which)
    {
        ++rig->running;
        if (which.refreshOutlastsTheLimit)
            co_await QCoro::sleepFor(600ms);
        --rig->running;
        if (which.refreshFails)
            throw std::runtime_error("keys/query failed");
    }

    static QCoro::Task<void> send(StartRig* rig, StartCase which, std::shared_ptr<KeyVerification> verification)
    {
        const HttpRequest request = requestWith(QString::fromUtf8(kEncrypted), verification->requestContext);
        rig->seen = BoundVerificationSendGuard::bindingOf(request);
        if (which.send == Send::asksForSecrets)
            co_return;
        if (which.send == Send::outlastsTheLimit) {
            ++rig->running;
            co_await QCoro::sleepFor(600ms);
            --rig->running;
        }
        json perDevice = {{kTarget.toStdString(), kReadable}};
        if (which.send == Send::emptyCiphertext)
            perDevice = {{kTarget.toStdString(), olmMessage(json::object())}};
        if (!rig->guard.allows(request, QString::fromStdString(sendBody(perDevice).dump())))
            throw VerificationSendRejected();
        ++rig->sends;
        if (which.send == Send::sessionChanges)
            rig->current = false;
        int status = 200;
        if (which.send == Send::serverError)
            status = 500;
        rig->guard.accepted(request, status);
    }

    static QCoro::Task<bool> olm(bool established) { co_return established; }

    DeviceVerificationStartOps ops(const StartCase& which)
    {
        current = which.currentAtStart;
        DeviceVerificationStartOps ops;
        ops.userId = kUser;
        ops.deviceId = kTarget;
        ops.isCurrent = [this] { return current; };
        ops.refreshTarget = [this, which] { return refresh(this, which); };
        ops.hasTarget = [which] { return which.target; };
        ops.ensureOlmSession = [which] { return olm(which.olm); };
        ops.create = [this] {
            made = DeviceKeyVerification::create(host, kTarget);
            return made;
        };
        ops.transactionIdOf = [](const auto& verification) -> std::optional<QString> { return verification->transactionId(); };
        ops.start = [this, which](std::shared_ptr<KeyVerification> verification) { return send(this, which, verification); };
        ops.registerVerification = [this](const auto&) { ++registrations; };
        ops.cancel = [](std::shared_ptr<KeyVerification> verification) { return verification->cancel(u"m.user"_s, true); };
        ops.waitsForSecrets = [which](const auto&) { return which.send == Send::asksForSecrets; };
        return ops;
    }

    ~StartRig() { EXPECT_TRUE(waitUntil([this] { return running == 0; }, 5s)); }
};

class DeviceVerificationStartRun : public ::testing::TestWithParam<StartCase> {};

TEST_P(DeviceVerificationStartRun, EndsAsTheStartWent)
{
    const StartCase& which = GetParam();
    StartRig rig;
    std::optional<DeviceVerificationStartFailure> failure;
    DeviceVerificationStartResult result;
    try {
        result = runTask(runDeviceVerificationStart(rig.ops(which), 300ms), 10s);
    } catch (const DeviceVerificationStartException& failed) {
        failure = failed.failure();
        EXPECT_EQ(QString::fromUtf8(failed.what()), failed.toString());
    }
    EXPECT_EQ(failure, which.failure);
    // Work that outlasted the limit ends first: a send of a start that timed out is refused when it comes.
    ASSERT_TRUE(waitUntil([&] { return rig.running == 0; }, 5s));
    EXPECT_EQ(rig.sends > 0, which.requestSent);
    // Nothing ever reaches the peer from a failed start, not even a cancel.
    EXPECT_TRUE(rig.host.log.empty());
    if (!rig.made) {
        EXPECT_TRUE(failure.has_value());
        return;
    }
    ASSERT_TRUE(rig.seen) << "the send did not carry the start's binding";
    // Once the start is over its binding no longer travels with the verification's requests.
    EXPECT_FALSE(rig.made->requestContext.isValid());
    if (failure) {
        EXPECT_FALSE(rig.seen->active);
        EXPECT_TRUE(rig.made->canceled());
        EXPECT_FALSE(result.verification);
    } else {
        EXPECT_EQ(result.verification, rig.made);
        EXPECT_FALSE(rig.made->canceled());
        EXPECT_GE(rig.registrations, 1);
        EXPECT_EQ(static_cast<bool>(result.continuation), which.send == Send::asksForSecrets);
    }
}

using F = DeviceVerificationStartFailure;
INSTANTIATE_TEST_SUITE_P(Table, DeviceVerificationStartRun, ::testing::Values(
    StartCase{"started", true, false, false, true, true, Send::readable, std::nullopt, true},
    StartCase{"session already changed", false, false, false, true, true, Send::readable, F::staleOwner, false},
    StartCase{"target refresh fails", true, true, false, true, true, Send::readable, F::sendFailed, false},
    StartCase{"target refresh outlasts the limit", true, false, true, true, true, Send::readable, F::timeout, false},
    StartCase{"target unknown after the refresh", true, false, false, false, true, Send::readable, F::targetUnavailable, false},
    StartCase{"no Olm session", true, false, false, true, false, Send::readable, F::olmUnavailable, false},
    StartCase{"send without ciphertext for the target", true, false, false, true, true, Send::emptyCiphertext, F::olmUnavailable, false},
    StartCase{"server refuses the request", true, false, false, true, true, Send::serverError, F::sendFailed, true},
    StartCase{"send outlasts the limit", true, false, false, true, true, Send::outlastsTheLimit, F::timeout, false},
    StartCase{"session changes during the send", true, false, false, true, true, Send::sessionChanges, F::staleOwner, true},
    StartCase{"paused for secret storage", true, false, false, true, true, Send::asksForSecrets, std::nullopt, false}),
    [](const auto& info) {
        std::string name = info.param.name;
        std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
        return name;
    });

TEST(DeviceVerificationStartRun, AContinuationMustGetASendToTheTargetAcceptedOrTheVerificationIsCancelled)
{
    for (const bool sendsToTarget : {true, false}) {
        StartRig rig;
        StartCase paused{"paused", true, false, false, true, true, Send::asksForSecrets, std::nullopt, false};
        const auto result = runTask(runDeviceVerificationStart(rig.ops(paused), 300ms), 10s);
        ASSERT_TRUE(result.continuation);
        const auto verification = result.verification;
        auto& guard = rig.guard;
        const auto action = [verification, &guard, sendsToTarget]() -> QCoro::Task<void> {
            const HttpRequest toOthers = requestWith(u"/_matrix/client/v3/sendToDevice/m.room.encrypted/a"_s,
                verification->requestContext);
            EXPECT_TRUE(guard.allows(toOthers, QString::fromStdString(sendBody({{"OTHERDEV", kReadable}}).dump())));
            guard.accepted(toOthers, 200);
            if (sendsToTarget) {
                const HttpRequest toTarget = requestWith(u"/_matrix/client/v3/sendToDevice/m.room.encrypted/b"_s,
                    verification->requestContext);
                EXPECT_TRUE(guard.allows(toTarget, QString::fromStdString(sendBody({{"TARGETDEV", kReadable}}).dump())));
                guard.accepted(toTarget, 200);
            }
            co_return;
        };
        std::optional<DeviceVerificationStartFailure> failure;
        try {
            runTask(result.continuation(action), 10s);
        } catch (const DeviceVerificationStartException& failed) {
            failure = failed.failure();
        }
        if (sendsToTarget) {
            EXPECT_FALSE(failure);
            EXPECT_FALSE(verification->canceled());
        } else {
            EXPECT_EQ(failure, DeviceVerificationStartFailure::sendFailed);
            EXPECT_TRUE(verification->canceled());
            EXPECT_FALSE(rig.seen->active);
        }
    }
}

// ---- the request held back from answers

// A device whose sends wait until the test lets them go, and then succeed or fail.
class HeldDevice : public DeviceHost
{
public:
    using DeviceHost::DeviceHost;

    QCoro::Task<void> sendToDevice(QString type, json content, QString userId, QString deviceId, QVariant context) override
    {
        if (holding) {
            auto released = qCoro(&gate, &QTimer::timeout);
            co_await std::move(released);
        }
        if (failing)
            throw std::runtime_error("to-device send failed");
        co_await DeviceHost::sendToDevice(type, std::move(content), userId, deviceId, context);
    }

    void release() { gate.start(0); }

    bool holding = true;
    bool failing = false;
    QTimer gate;
};

TEST(DeviceKeyVerification, AnAnswerArrivingWhileTheRequestIsSentWaitsForItAndIsDroppedWhenItFailed)
{
    for (const bool sendFails : {false, true}) {
        HeldDevice own(u"OWNDEV"_s);
        own.known[kTarget] = matrix::e2ee::test::newKey();
        own.gate.setSingleShot(true);
        own.failing = sendFails;
        const auto verification = DeviceKeyVerification::create(own, kTarget);
        auto sending = verification->sendRequest();
        ASSERT_TRUE(verification->sendingRequest());
        json ready{{"from_device", kTarget.toStdString()}, {"methods", {"m.sas.v1"}},
            {"transaction_id", verification->transactionId().toStdString()}};
        bool handled = false;
        const auto handle = [](std::shared_ptr<DeviceKeyVerification> verification, json ready, bool* handled) -> QCoro::Task<void> {
            co_await verification->handlePayload(u"m.key.verification.ready"_s, std::move(ready), kUser);
            *handled = true;
        };
        auto handling = handle(verification, ready, &handled);
        EXPECT_FALSE(handled);
        EXPECT_EQ(verification->state(), KeyVerificationState::waitingAccept);
        own.release();
        if (sendFails)
            EXPECT_THROW(runTask(std::move(sending), 5s), std::runtime_error);
        else
            runTask(std::move(sending), 5s);
        ASSERT_TRUE(waitUntil([&] { return handled; }, 5s));
        EXPECT_FALSE(verification->sendingRequest());
        EXPECT_EQ(verification->state(), sendFails ? KeyVerificationState::waitingAccept : KeyVerificationState::askChoice)
            << (sendFails ? "an answer to a request that never went out was handled" : "the answer was lost");
    }
}

} // namespace
} // namespace zv::test
