// The phase a verification screen shows for each state text, the queue of incoming requests (duplicates,
// the limit of three waiting with the timeout cancel to the requesting device), and the device mark of the
// incoming request dialog.
#include "features/security_verification/logic/incoming_verification_queue.h"
#include "features/security_verification/logic/verification_screen_phase.h"
#include "features/security_verification/logic/verification_texts.h"
#include "features/security_verification/widgets/incoming_verification_dialog.h"
#include "features/security_verification/widgets/verification_glyphs.h"

#include "tests/platform/matrix/e2ee/verification_pair.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

using matrix::e2ee::KeyVerification;
using matrix::e2ee::KeyVerificationState;
using matrix::e2ee::test::DeviceHost;
using matrix::e2ee::test::kUser;
using matrix::e2ee::test::runTask;

struct PhaseCase {
    QString state;
    VerificationScreenPhase::Value phase;
};

class PhaseFromState : public ::testing::TestWithParam<PhaseCase> {};

TEST_P(PhaseFromState, TheFirstMatchingRowDecides)
{
    EXPECT_EQ(VerificationScreenPhase::toString(VerificationScreenPhase::fromState(GetParam().state)),
        VerificationScreenPhase::toString(GetParam().phase));
}

QString text(KeyVerificationState state)
{
    return matrix::e2ee::keyVerificationStateText(state);
}

INSTANTIATE_TEST_SUITE_P(Table, PhaseFromState, ::testing::Values(
    PhaseCase{text(KeyVerificationState::waitingAccept), VerificationScreenPhase::waitingPeer},
    PhaseCase{text(KeyVerificationState::waitingSas), VerificationScreenPhase::finishing},
    PhaseCase{u"KeyVerificationState.waitDone"_s, VerificationScreenPhase::finishing},
    PhaseCase{text(KeyVerificationState::done), VerificationScreenPhase::success},
    PhaseCase{text(KeyVerificationState::showQRSuccess), VerificationScreenPhase::success},
    PhaseCase{text(KeyVerificationState::error), VerificationScreenPhase::failed},
    PhaseCase{u"KeyVerificationState.cancelled"_s, VerificationScreenPhase::failed},
    PhaseCase{u"KeyVerificationState.invalid"_s, VerificationScreenPhase::failed},
    PhaseCase{text(KeyVerificationState::askSSSS), VerificationScreenPhase::needRecoveryKey},
    PhaseCase{text(KeyVerificationState::confirmQRScan), VerificationScreenPhase::confirmQRScan},
    PhaseCase{text(KeyVerificationState::askSas), VerificationScreenPhase::comparing},
    PhaseCase{text(KeyVerificationState::showSas), VerificationScreenPhase::comparing},
    PhaseCase{text(KeyVerificationState::askAccept), VerificationScreenPhase::incomingRequest},
    PhaseCase{text(KeyVerificationState::askChoice), VerificationScreenPhase::choosingMethod},
    PhaseCase{u""_s, VerificationScreenPhase::waitingPeer},
    PhaseCase{u"KeyVerificationState.somethingNew"_s, VerificationScreenPhase::waitingPeer},
    // Case-sensitive: another spelling is not the state.
    PhaseCase{u"KeyVerificationState.DONE"_s, VerificationScreenPhase::waitingPeer}));

TEST(VerificationTexts, EachCatalogueGetsItsSetAndEveryOtherEnglish)
{
    EXPECT_EQ(verificationText(VerificationText::showMyCode, verificationLanguageFor(u"vi"_s)), u"Hiện mã QR của tôi"_s);
    EXPECT_EQ(verificationText(VerificationText::showMyCode, verificationLanguageFor(u"zh"_s)), u"显示我的二维码"_s);
    EXPECT_EQ(verificationText(VerificationText::showMyCode, verificationLanguageFor(u"km"_s)), u"បង្ហាញ QR កូដរបស់ខ្ញុំ"_s);
    EXPECT_EQ(verificationText(VerificationText::showMyCode, verificationLanguageFor(u"en"_s)), u"Show my QR code"_s);
    EXPECT_EQ(verificationText(VerificationText::showMyCode, verificationLanguageFor(u"fr"_s)), u"Show my QR code"_s);
}

// Device A asks device B again and again; B's queue takes the requests as they arrive.
class IncomingQueue : public ::testing::Test
{
protected:
    void SetUp() override
    {
        a.known[b.deviceId()] = b.ownEd25519();
        b.known[a.deviceId()] = a.ownEd25519();
    }

    // A new request from A as B receives it; with `again`, a second object for the last request's transaction.
    std::shared_ptr<KeyVerification> arrive(bool again = false)
    {
        if (!again) {
            auto outgoing = KeyVerification::outgoing(a, b.deviceId());
            runTask(outgoing->sendRequest());
            lastRequest_ = a.outbox.back().content;
            a.outbox.clear();
        }
        auto incoming = KeyVerification::incoming(b, kUser, lastRequest_);
        EXPECT_TRUE(incoming);
        return incoming;
    }

    EnqueueResult enqueue(const std::shared_ptr<KeyVerification>& request)
    {
        return queue.enqueue(QueuedVerification{request, nullptr, nullptr, kUser, 1});
    }

    QStringList cancelCodesSentByB() const
    {
        QStringList codes;
        for (const auto& sent : b.log)
            if (sent.type == u"m.key.verification.cancel"_s)
                codes << QString::fromStdString(sent.content.value("code", std::string()));
        return codes;
    }

    DeviceHost a{u"AAAAAAAA"_s};
    DeviceHost b{u"BBBBBBBB"_s};
    IncomingVerificationQueue queue;
    nlohmann::json lastRequest_;
};

TEST_F(IncomingQueue, TheSameTransactionIsOneRequestWhereverItWaits)
{
    const auto first = arrive();
    ASSERT_EQ(enqueue(first), EnqueueResult::queued);
    EXPECT_EQ(enqueue(first), EnqueueResult::duplicate);
    const auto again = arrive(true);
    ASSERT_NE(again, first);
    EXPECT_EQ(enqueue(again), EnqueueResult::duplicate);
    // Also while its dialog is open.
    ASSERT_TRUE(queue.activateNext());
    EXPECT_EQ(enqueue(arrive(true)), EnqueueResult::duplicate);
    EXPECT_TRUE(queue.pending().empty());
    EXPECT_TRUE(cancelCodesSentByB().isEmpty());
}

TEST_F(IncomingQueue, BeyondThreeWaitingTheNewRequestIsCancelledWithTimeout)
{
    ASSERT_EQ(enqueue(arrive()), EnqueueResult::queued);
    ASSERT_TRUE(queue.activateNext()); // its dialog is open
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(enqueue(arrive()), EnqueueResult::queued);
    const auto fifth = arrive();
    EXPECT_EQ(enqueue(fifth), EnqueueResult::overflow);
    EXPECT_EQ(queue.pending().size(), 3u);
    EXPECT_TRUE(fifth->canceled());
    EXPECT_EQ(cancelCodesSentByB(), QStringList{u"m.timeout"_s});
    EXPECT_EQ(b.log.back().toDevice, a.deviceId());

    // The active entry goes back to the head; clearing drops the waiting ones only.
    const auto active = queue.active()->request;
    queue.requeueFront();
    EXPECT_FALSE(queue.active());
    EXPECT_EQ(queue.pending().front().request, active);
    ASSERT_TRUE(queue.activateNext());
    EXPECT_EQ(queue.clearPending(), 3);
    EXPECT_EQ(queue.active()->request, active);
}

TEST(IncomingQueueSameness, NeedsTheObjectOrATransaction)
{
    EXPECT_FALSE(IncomingVerificationQueue::isSame(nullptr, nullptr));
}

struct IconCase {
    const char* device;
    char16_t glyph;
};

class DeviceMark : public ::testing::TestWithParam<IconCase> {};

TEST_P(DeviceMark, TheFirstMatchingWordPicksTheMark)
{
    EXPECT_EQ(IncomingVerificationDialog::deviceIcon(QString::fromUtf8(GetParam().device)), GetParam().glyph);
}

INSTANTIATE_TEST_SUITE_P(Table, DeviceMark, ::testing::Values(
    IconCase{"Chrome on macOS", verification_glyph::laptop},
    IconCase{"MACOS CHROME", verification_glyph::laptop},
    IconCase{"Element iPad", verification_glyph::smartphone},
    IconCase{"android phone", verification_glyph::smartphone},
    IconCase{"Linux box", verification_glyph::desktop},
    IconCase{"Zentrivo Desktop", verification_glyph::desktop},
    IconCase{"ABCDEFGH", glyph::devices},
    IconCase{"Thiết bị khác", glyph::devices}));

} // namespace
} // namespace zv
