// The key verification state machine between two of our devices, driven by the messages each side sends,
// delivered by hand so that a test can drop, reorder or alter them on the way.
#include "platform/crypto/base64.h"
#include "platform/crypto/random.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/e2ee/verification.h"
#include "tests/platform/matrix/e2ee/verification_pair.h"

#include "tests/support/run_task.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <utility>

using namespace Qt::StringLiterals;
using nlohmann::json;
using zv::platform::json::readString;
using zv::test::runTask;

namespace matrix::e2ee {
namespace {

using test::DeviceHost;
using test::kUser;
using test::newKey;
using test::Sent;
using test::VerificationPair;

TEST_F(VerificationPair, SasShowsTheSameEmojiOnBothSidesAndMarksTheExactKeysExchanged)
{
    withCrossSigning(true, true);
    int updatesAtA = 0;
    requestAndAccept();
    atA->onUpdate = [&] { ++updatesAtA; };
    runTask(atA->continueVerification(u"m.sas.v1"_s));
    pump();

    ASSERT_EQ(atA->state(), KeyVerificationState::askSas);
    ASSERT_EQ(atB->state(), KeyVerificationState::askSas);
    EXPECT_GT(updatesAtA, 0);
    EXPECT_TRUE(atA->startedVerification);
    EXPECT_FALSE(atB->startedVerification);
    ASSERT_EQ(atA->sasEmojis().size(), 7u);
    for (size_t i = 0; i < 7; ++i)
        EXPECT_EQ(atA->sasEmojis()[i].name, atB->sasEmojis()[i].name) << i;
    EXPECT_EQ(atA->sasNumbers(), atB->sasNumbers());
    EXPECT_EQ(keyVerificationStateText(atA->state()), u"KeyVerificationState.askSas"_s);

    // B confirms first: nothing is trusted before both did.
    runTask(atB->acceptSas());
    pump();
    EXPECT_EQ(atB->state(), KeyVerificationState::waitingSas);
    EXPECT_TRUE(nothingVerified());

    runTask(atA->acceptSas());
    pump();
    EXPECT_EQ(atA->state(), KeyVerificationState::done);
    EXPECT_EQ(atB->state(), KeyVerificationState::done);
    EXPECT_EQ(a.verifiedDevices, (std::set<std::pair<QString, QString>>{{b.deviceId(), b.ownEd25519()}}));
    EXPECT_EQ(b.verifiedDevices, (std::set<std::pair<QString, QString>>{{a.deviceId(), a.ownEd25519()}}));
    EXPECT_EQ(a.verifiedMasters, std::set<QString>{*a.master});
    EXPECT_FALSE(atA->canceled());
}

// What goes wrong on the way, who notices it, and the cancellation code both sides end with.
struct Fault
{
    const char* name;
    const char* type; // the message altered on its way
    std::function<void(json&)> alter;
    std::string_view code;
};

class SasFault : public VerificationPair, public ::testing::WithParamInterface<Fault>
{
};

TEST_P(SasFault, CancelsBothSidesWithTheCodeAndTrustsNothing)
{
    const Fault& fault = GetParam();
    tamper = [&](Sent& message) {
        if (message.type == QString::fromLatin1(fault.type))
            fault.alter(message.content);
    };
    startSas();
    if (!atA->isFinished() && !atB->isFinished()) {
        runTask(atA->acceptSas());
        runTask(atB->acceptSas());
        pump();
    }
    ASSERT_EQ(atA->state(), KeyVerificationState::error);
    ASSERT_EQ(atB->state(), KeyVerificationState::error);
    EXPECT_EQ(atA->cancelCode(), QString::fromLatin1(fault.code.data()));
    EXPECT_EQ(atB->cancelCode(), QString::fromLatin1(fault.code.data()));
    EXPECT_TRUE(nothingVerified());
}

const Fault kSasFaults[] = {
    {"WrongCommitment", "m.key.verification.accept", [](json& c) { c["commitment"] = "AAAA"; },
     cancel_code::kMismatchedCommitment},
    // A replaced SAS key changes what the commitment covered.
    {"ReplacedAccepterKey", "m.key.verification.key",
     [](json& c) {
         c["key"] = zv::platform::json::toStdString(newKey());
     },
     cancel_code::kMismatchedCommitment},
    {"DeviceKeyMacAltered", "m.key.verification.mac",
     [](json& c) {
         for (auto& [keyId, mac] : c["mac"].items())
             mac = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA";
     },
     cancel_code::kKeyMismatch},
    {"KeyListMacAltered", "m.key.verification.mac", [](json& c) { c["keys"] = "AAAA"; }, cancel_code::kKeyMismatch},
    // Dropping the device key's MAC (and its id from the list) leaves nothing to trust.
    {"DeviceKeyMacMissing", "m.key.verification.mac", [](json& c) { c["mac"] = json::object(); },
     cancel_code::kInvalidMessage},
    {"UnknownMethod", "m.key.verification.start", [](json& c) { c["method"] = "m.unknown.v1"; },
     cancel_code::kUnknownMethod},
    {"OnlyTheOldMacMethod", "m.key.verification.start",
     [](json& c) { c["message_authentication_codes"] = json::array({"hkdf-hmac-sha256"}); }, cancel_code::kUnknownMethod},
    {"StartWithoutCanonicalForm", "m.key.verification.start", [](json& c) { c["extra"] = 1.5; },
     cancel_code::kInvalidMessage},
};

INSTANTIATE_TEST_SUITE_P(Faults, SasFault, ::testing::ValuesIn(kSasFaults),
                         [](const auto& info) { return std::string(info.param.name); });

// A device id is never taken for a key: when the key we hold for the peer is not the one it MACs, the
// verification fails even though every message is well formed.
TEST_F(VerificationPair, APeerWhoseKeyIsNotTheOneWeHoldIsNotVerified)
{
    b.known[a.deviceId()] = newKey();
    startSas();
    runTask(atA->acceptSas());
    runTask(atB->acceptSas());
    pump();
    EXPECT_EQ(atB->cancelCode(), QString::fromLatin1(cancel_code::kKeyMismatch.data()));
    EXPECT_EQ(atA->state(), KeyVerificationState::error);
    EXPECT_TRUE(b.verifiedDevices.empty());
    EXPECT_TRUE(b.verifiedMasters.empty());
    // A holds B's real key, so A's check of B's MAC may pass before B's cancel arrives; it marks that key only.
    for (const auto& [device, key] : a.verifiedDevices)
        EXPECT_EQ(key, b.ownEd25519());
}

TEST_F(VerificationPair, RejectedEmojiCancelBothSidesWithMismatchedSas)
{
    startSas();
    runTask(atB->rejectSas());
    pump();
    EXPECT_EQ(atA->state(), KeyVerificationState::error);
    EXPECT_EQ(atA->cancelCode(), u"m.mismatched_sas"_s);
    EXPECT_TRUE(atA->canceled());
    // A finished verification ignores what still arrives, and refuses the user's actions.
    runTask(atA->handlePayload(u"m.key.verification.done"_s, json{{"transaction_id", atA->transactionId().toStdString()}}, kUser));
    EXPECT_EQ(atA->state(), KeyVerificationState::error);
    EXPECT_THROW(runTask(atA->acceptSas()), std::logic_error);
    EXPECT_TRUE(nothingVerified());
}

TEST_F(VerificationPair, AMessageOutOfOrderIsCancelledAsUnexpected)
{
    requestAndAccept();
    runTask(atB->handlePayload(u"m.key.verification.mac"_s,
                               json{{"transaction_id", atA->transactionId().toStdString()}, {"mac", json::object()},
                                    {"keys", "x"}},
                               kUser));
    EXPECT_EQ(atB->state(), KeyVerificationState::error);
    EXPECT_EQ(atB->cancelCode(), u"m.unexpected_message"_s);
    pump();
    EXPECT_EQ(atA->cancelCode(), u"m.unexpected_message"_s);
}

TEST_F(VerificationPair, MessagesOfAnotherSenderOrTransactionAreIgnored)
{
    requestAndAccept();
    const json cancel{{"transaction_id", atA->transactionId().toStdString()}, {"code", "m.user"}};
    runTask(atA->handlePayload(u"m.key.verification.cancel"_s, cancel, u"@mallory:example.org"_s));
    json otherTransaction = cancel;
    otherTransaction["transaction_id"] = "other";
    runTask(atA->handlePayload(u"m.key.verification.cancel"_s, otherTransaction, kUser));
    EXPECT_EQ(atA->state(), KeyVerificationState::askChoice);
    runTask(atA->handlePayload(u"m.key.verification.cancel"_s, cancel, kUser));
    EXPECT_EQ(atA->state(), KeyVerificationState::error);
    EXPECT_EQ(atA->cancelCode(), u"m.user"_s);
}

TEST_F(VerificationPair, AnIdleVerificationTimesOutOnBothSides)
{
    startSas();
    a.clock += KeyVerification::kTimeoutMs;
    EXPECT_FALSE(atA->checkTimeout());
    a.clock += 1;
    EXPECT_TRUE(atA->checkTimeout());
    EXPECT_EQ(atA->state(), KeyVerificationState::error);
    EXPECT_EQ(atA->cancelCode(), u"m.timeout"_s);
    pump();
    EXPECT_EQ(atB->cancelCode(), u"m.timeout"_s);
}

TEST_F(VerificationPair, AQuietCancelSendsNothing)
{
    requestAndAccept();
    runTask(atA->cancel(u"m.user"_s, true));
    EXPECT_EQ(atA->state(), KeyVerificationState::error);
    EXPECT_TRUE(a.outbox.empty());
}

TEST_F(VerificationPair, ARequestToAllDevicesIsWithdrawnFromTheOthersOnceOneIsReady)
{
    a.known[u"CCCCCCCC"_s] = newKey();
    atA = KeyVerification::outgoing(a, u"*"_s);
    runTask(atA->sendRequest());
    ASSERT_EQ(a.outbox.size(), 1u);
    EXPECT_EQ(a.outbox.front().toDevice, u"*"_s);
    pump();
    ASSERT_TRUE(atB);
    runTask(atB->acceptVerification());
    pump();
    EXPECT_EQ(atA->deviceId(), b.deviceId());
    EXPECT_EQ(atA->state(), KeyVerificationState::askChoice);
    const auto withdrawn = std::find_if(a.log.begin(), a.log.end(), [](const Sent& sent) {
        return sent.type == u"m.key.verification.cancel"_s && sent.toDevice == u"CCCCCCCC"_s;
    });
    ASSERT_NE(withdrawn, a.log.end());
    EXPECT_EQ(readString(withdrawn->content, "code"), u"m.accepted"_s);
    EXPECT_FALSE(std::any_of(a.log.begin(), a.log.end(), [](const Sent& sent) {
        return sent.type == u"m.key.verification.cancel"_s && sent.toDevice == u"BBBBBBBB"_s;
    }));
    // A late ready of another device changes nothing.
    const json late{{"transaction_id", atA->transactionId().toStdString()},
                    {"from_device", "CCCCCCCC"},
                    {"methods", json::array({"m.sas.v1"})}};
    runTask(atA->handlePayload(u"m.key.verification.ready"_s, late, kUser));
    EXPECT_EQ(atA->deviceId(), b.deviceId());
}

struct BadRequest
{
    const char* name;
    std::function<void(json&, QString&)> alter;
};

class IncomingRequest : public ::testing::TestWithParam<BadRequest>
{
};

TEST_P(IncomingRequest, IsRefused)
{
    DeviceHost host(u"BBBBBBBB"_s);
    json content{{"from_device", "AAAAAAAA"},
                 {"methods", json::array({"m.sas.v1"})},
                 {"timestamp", host.clock},
                 {"transaction_id", "t1"}};
    QString sender = kUser;
    ASSERT_TRUE(KeyVerification::incoming(host, sender, content));
    GetParam().alter(content, sender);
    EXPECT_FALSE(KeyVerification::incoming(host, sender, content));
}

const BadRequest kBadRequests[] = {
    {"TooOld", [](json& c, QString&) { c["timestamp"] = c["timestamp"].get<qint64>() - KeyVerification::kTimeoutMs - 1; }},
    {"FromTheFuture",
     [](json& c, QString&) { c["timestamp"] = c["timestamp"].get<qint64>() + KeyVerification::kFutureToleranceMs + 1; }},
    {"NoTimestamp", [](json& c, QString&) { c.erase("timestamp"); }},
    {"FromAnotherUser", [](json&, QString& sender) { sender = u"@other:example.org"_s; }},
    {"FromThisDevice", [](json& c, QString&) { c["from_device"] = "BBBBBBBB"; }},
    {"NoTransaction", [](json& c, QString&) { c.erase("transaction_id"); }},
};

INSTANTIATE_TEST_SUITE_P(Requests, IncomingRequest, ::testing::ValuesIn(kBadRequests),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- QR codes

TEST_F(VerificationPair, AScannedCodeGivesTrustOnlyAfterTheOtherDeviceConfirmed)
{
    withCrossSigning(true, false); // A trusts the master key and shows mode 1; B scans it
    requestAndAccept();
    ASSERT_FALSE(atA->qrCode().isEmpty());
    const auto shown = parseQrVerification(atA->qrCode());
    ASSERT_TRUE(shown.data);
    EXPECT_EQ(shown.data->mode, QrVerificationMode::SelfVerifyingMasterKeyTrusted);

    runTask(atB->continueVerification(u"m.reciprocate.v1"_s, atA->qrCode()));
    EXPECT_EQ(atB->state(), KeyVerificationState::showQRSuccess);
    EXPECT_TRUE(b.verifiedMasters.empty());
    pump();
    ASSERT_EQ(atA->state(), KeyVerificationState::confirmQRScan);
    EXPECT_TRUE(nothingVerified());

    runTask(atA->acceptQRScanConfirmation());
    pump();
    EXPECT_EQ(atA->state(), KeyVerificationState::done);
    EXPECT_EQ(atB->state(), KeyVerificationState::done);
    EXPECT_EQ(a.verifiedDevices, (std::set<std::pair<QString, QString>>{{b.deviceId(), b.ownEd25519()}}));
    EXPECT_EQ(b.verifiedMasters, std::set<QString>{*b.master});
}

TEST_F(VerificationPair, TheDeviceThatTrustsTheMasterKeyScansAndVerifiesTheOther)
{
    withCrossSigning(true, false); // B does not trust it: B shows mode 2 and A scans
    requestAndAccept();
    const auto shown = parseQrVerification(atB->qrCode());
    ASSERT_TRUE(shown.data);
    EXPECT_EQ(shown.data->mode, QrVerificationMode::SelfVerifyingMasterKeyUntrusted);
    runTask(atA->continueVerification(u"m.reciprocate.v1"_s, atB->qrCode()));
    pump();
    ASSERT_EQ(atB->state(), KeyVerificationState::confirmQRScan);
    EXPECT_TRUE(nothingVerified());
    runTask(atB->acceptQRScanConfirmation());
    pump();
    EXPECT_EQ(atA->state(), KeyVerificationState::done);
    EXPECT_EQ(a.verifiedDevices, (std::set<std::pair<QString, QString>>{{b.deviceId(), b.ownEd25519()}}));
    EXPECT_EQ(b.verifiedMasters, std::set<QString>{*b.master});
}

TEST_F(VerificationPair, AScannerCancelledBeforeTheConfirmationTrustsNothing)
{
    withCrossSigning(true, false);
    requestAndAccept();
    runTask(atB->continueVerification(u"m.reciprocate.v1"_s, atA->qrCode()));
    pump();
    runTask(atA->cancel());
    pump();
    EXPECT_EQ(atB->state(), KeyVerificationState::error);
    EXPECT_TRUE(nothingVerified());
}

struct QrFault
{
    const char* name;
    // Changes the code A shows before B scans it, or the message B sends back.
    std::function<QByteArray(const QByteArray&)> alterCode;
    std::function<void(json&)> alterStart;
    bool detectedByScanner;
    std::string_view code;
};

class QrScanFault : public VerificationPair, public ::testing::WithParamInterface<QrFault>
{
};

TEST_P(QrScanFault, IsCancelledAndTrustsNothing)
{
    const QrFault& fault = GetParam();
    withCrossSigning(true, false);
    if (fault.alterStart) {
        tamper = [&](Sent& message) {
            if (message.type == u"m.key.verification.start"_s)
                fault.alterStart(message.content);
        };
    }
    requestAndAccept();
    const QByteArray code = fault.alterCode ? fault.alterCode(atA->qrCode()) : atA->qrCode();
    runTask(atB->continueVerification(u"m.reciprocate.v1"_s, code));
    pump();
    auto& detector = fault.detectedByScanner ? atB : atA;
    EXPECT_EQ(detector->state(), KeyVerificationState::error);
    EXPECT_EQ(detector->cancelCode(), QString::fromLatin1(fault.code.data()));
    EXPECT_EQ(atA->state(), KeyVerificationState::error);
    EXPECT_EQ(atB->state(), KeyVerificationState::error);
    EXPECT_TRUE(nothingVerified());
}

QByteArray rebuilt(const QByteArray& bytes, const std::function<void(QrVerificationData&)>& change)
{
    auto data = *parseQrVerification(bytes).data;
    change(data);
    return data.toBytes();
}

const QrFault kQrFaults[] = {
    {"WrongSecret", nullptr, [](json& c) { c["secret"] = "AAAAAAAAAAAAAAAAAAAAAA"; }, false,
     cancel_code::kKeyMismatch},
    {"CodeOfAnotherTransaction",
     [](const QByteArray& b) { return rebuilt(b, [](QrVerificationData& d) { d.transactionId = u"other"_s; }); },
     nullptr, true, cancel_code::kKeyMismatch},
    {"CodeWithAnotherMasterKey",
     [](const QByteArray& b) {
         return rebuilt(b, [](QrVerificationData& d) { d.firstKey = zv::platform::crypto::randomBytes(32); });
     },
     nullptr, true, cancel_code::kKeyMismatch},
    {"CodeWithAnotherKeyForTheScanner",
     [](const QByteArray& b) {
         return rebuilt(b, [](QrVerificationData& d) { d.secondKey = zv::platform::crypto::randomBytes(32); });
     },
     nullptr, true, cancel_code::kKeyMismatch},
    {"CodeForAnotherUser",
     [](const QByteArray& b) {
         return rebuilt(b, [](QrVerificationData& d) { d.mode = QrVerificationMode::VerifyingAnotherUser; });
     },
     nullptr, true, cancel_code::kUnknownMethod},
    {"NotACode", [](const QByteArray&) { return QByteArray("MATRIX"); }, nullptr, true, cancel_code::kKeyMismatch},
};

INSTANTIATE_TEST_SUITE_P(Faults, QrScanFault, ::testing::ValuesIn(kQrFaults),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(VerificationPair, WithoutCrossSigningNoCodeIsShownAndOnlySasIsOffered)
{
    requestAndAccept();
    EXPECT_TRUE(atA->qrCode().isEmpty());
    EXPECT_EQ(atA->possibleMethods, QStringList{u"m.sas.v1"_s});
}

} // namespace
} // namespace matrix::e2ee
