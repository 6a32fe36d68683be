#include "core/voip/call_manager.h"

#include "core/voip/call_kit_service.h"
#include "core/voip/matrix_voip_service.h"

#include "call_test_doubles.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

using test::kMe;
using test::kPeer;
using test::kRoom;

class CallManagerTest : public ::testing::Test
{
protected:
    CallManagerTest()
    {
        auto owned = std::make_unique<test::FakeCallChannel>(clock, kMe, u"MYDEV"_s);
        channel = owned.get();
        manager = std::make_unique<CallManager>(std::move(owned), media, clock);
        QObject::connect(manager.get(), &CallManager::changed, [this] { states.push_back(manager->state); });
        CallKitService::instance().commandSink = [this](const QString& command, const nlohmann::json& payload) {
            if (command == u"endCall"_s)
                nativeEnds.append(QString::fromStdString(payload["callId"].get<std::string>()));
        };
    }
    ~CallManagerTest() override { CallKitService::instance().commandSink = nullptr; }

    nlohmann::json event(const QString& type, const QString& sender, nlohmann::json content)
    {
        return nlohmann::json{{"type", type.toStdString()}, {"sender", sender.toStdString()},
            {"event_id", u"$m%1"_s.arg(++eventCounter).toStdString()},
            {"origin_server_ts", clock.now().toMSecsSinceEpoch()}, {"content", std::move(content)}};
    }
    void deliverInvite(const QString& callId, bool video = true)
    {
        channel->deliver(kRoom, event(u"m.call.invite"_s, kPeer, {{"call_id", callId.toStdString()},
            {"offer", {{"type", "offer"}, {"sdp", test::FakeWebRTCService::offerSdp(video).toStdString()}}}}));
    }
    void deliverFor(const QString& type, nlohmann::json extra = nlohmann::json::object())
    {
        nlohmann::json content{{"call_id", manager->callId().value_or(QString()).toStdString()}, {"party_id", "PEERDEV"}};
        content.update(extra);
        channel->deliver(kRoom, event(type, kPeer, std::move(content)));
    }
    // An outgoing video call the peer answered.
    void connectOutgoing()
    {
        test::runTask(manager->startVideoCall(kRoom, kPeer));
        deliverFor(u"m.call.answer"_s, {{"answer", {{"type", "answer"}, {"sdp", "v=0"}}}});
    }

    ManualRoomServiceClock clock;
    test::FakeWebRTCService media;
    test::FakeCallChannel* channel = nullptr;
    std::unique_ptr<CallManager> manager;
    std::vector<VanuCallState> states;
    QStringList nativeEnds;
    int eventCounter = 0;
};

using S = VanuCallState;

TEST_F(CallManagerTest, OutgoingCallRingsThenConnectsOnTheAnswer)
{
    test::runTask(manager->startVideoCall(kRoom, kPeer));
    EXPECT_EQ(manager->state, S::ringing);
    EXPECT_EQ(manager->peerName, u"Peer Person"_s);
    EXPECT_EQ(manager->peerAvatarUrl, u"mxc://example.org/peer"_s);
    EXPECT_TRUE(manager->isVideo);
    EXPECT_TRUE(media.isSpeakerOn) << "video calls start on the loudspeaker";
    states.clear();
    deliverFor(u"m.call.answer"_s, {{"answer", {{"type", "answer"}, {"sdp", "v=0"}}}});
    EXPECT_EQ(states, (std::vector<S>{S::connected, S::connected})) << "answered, then connected";
    ASSERT_TRUE(manager->connectedAt);
    const QDateTime first = *manager->connectedAt;

    states.clear();
    clock.advance(3s);
    EXPECT_EQ(states.size(), 3u) << "one tick per second, one timer";

    try {
        test::runTask(manager->startVoiceCall(kRoom, kPeer));
        ADD_FAILURE() << "started a second call";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Already in a call");
    }
    EXPECT_EQ(manager->connectedAt, first);
}

TEST_F(CallManagerTest, AnInviteJustAfterAnEndFlushesTheEndAndRings)
{
    connectOutgoing();
    const QString oldCall = *manager->callId();
    deliverFor(u"m.call.hangup"_s);
    EXPECT_EQ(manager->state, S::ended);
    EXPECT_EQ(nativeEnds, QStringList{oldCall});
    clock.advance(500ms);
    deliverInvite(u"in2"_s, false);
    EXPECT_EQ(manager->state, S::incoming);
    EXPECT_EQ(manager->callId(), u"in2"_s);
    EXPECT_FALSE(manager->isVideo);
    EXPECT_FALSE(manager->connectedAt);
    clock.advance(2s);
    EXPECT_EQ(manager->state, S::incoming) << "the old reset timer did not fire";
}

TEST_F(CallManagerTest, EndedReturnsToIdleAfter1500Ms)
{
    connectOutgoing();
    test::runTask(manager->hangUp());
    EXPECT_EQ(manager->state, S::ended);
    ASSERT_EQ(channel->sentOf(u"m.call.hangup"_s).size(), 1u);
    EXPECT_EQ(channel->sentOf(u"m.call.hangup"_s)[0].content["reason"], "user_hangup");
    clock.advance(1499ms);
    EXPECT_EQ(manager->state, S::ended);
    clock.advance(1ms);
    EXPECT_EQ(manager->state, S::idle);
    EXPECT_FALSE(manager->roomId);
    EXPECT_FALSE(manager->peerUserId);
}

// The outgoing screen's no-answer time-out: the peer's history lists the call as missed, not as cancelled.
TEST_F(CallManagerTest, AnUnansweredCallIsHungUpAsTimedOut)
{
    test::runTask(manager->startVoiceCall(kRoom, kPeer));
    ASSERT_EQ(manager->state, S::ringing);
    test::runTask(manager->hangUpUnanswered());
    EXPECT_EQ(manager->state, S::ended);
    ASSERT_EQ(channel->sentOf(u"m.call.hangup"_s).size(), 1u);
    EXPECT_EQ(channel->sentOf(u"m.call.hangup"_s)[0].content["reason"], "invite_timeout");
}

TEST_F(CallManagerTest, AReconnectWithinThreeSecondsKeepsTheCall)
{
    connectOutgoing();
    const QDateTime first = *manager->connectedAt;
    clock.advance(10s);
    media.reportConnection(PeerConnectionState::disconnected);
    EXPECT_EQ(manager->state, S::reconnecting);
    clock.advance(2s);
    media.reportConnection(PeerConnectionState::connected);
    EXPECT_EQ(manager->state, S::connected);
    clock.advance(30s);
    EXPECT_EQ(media.restartCalls, 0);
    EXPECT_EQ(manager->state, S::connected);
    EXPECT_EQ(manager->connectedAt, first);
    EXPECT_TRUE(channel->sentOf(u"m.call.hangup"_s).empty());
}

TEST_F(CallManagerTest, AnInterruptionRestartsIceOnceAndHangsUpAt20Seconds)
{
    connectOutgoing();
    media.restartOffer = SessionDescription{u"offer"_s, u"v=0 restart"_s};
    media.reportConnection(PeerConnectionState::failed);
    clock.advance(1s);
    media.reportConnection(PeerConnectionState::failed);
    clock.advance(2s);
    EXPECT_EQ(media.restartCalls, 1);
    ASSERT_EQ(channel->sentOf(u"m.call.negotiate"_s).size(), 1u);
    EXPECT_EQ(channel->sentOf(u"m.call.negotiate"_s)[0].content["offer"]["sdp"], "v=0 restart");
    clock.advance(16999ms);
    EXPECT_EQ(manager->state, S::reconnecting);
    EXPECT_TRUE(channel->sentOf(u"m.call.hangup"_s).empty());
    clock.advance(1ms);
    const auto hangups = channel->sentOf(u"m.call.hangup"_s);
    ASSERT_EQ(hangups.size(), 1u);
    EXPECT_EQ(hangups[0].content["reason"], "ice_failed");
    EXPECT_EQ(manager->state, S::ended);
    EXPECT_EQ(media.restartCalls, 1);
    clock.advance(1500ms);
    EXPECT_EQ(manager->state, S::idle);
}

TEST_F(CallManagerTest, ConnectionReportsOfAnEarlierCallChangeNothing)
{
    connectOutgoing();
    const auto earlier = media.onConnectionStateChange;
    test::runTask(manager->hangUp());
    clock.advance(1500ms);
    deliverInvite(u"in3"_s);
    ASSERT_EQ(manager->state, S::incoming);
    earlier(PeerConnectionState::failed);
    EXPECT_EQ(manager->state, S::incoming);
    clock.advance(25s);
    EXPECT_EQ(media.restartCalls, 0);
    EXPECT_TRUE(channel->sentOf(u"m.call.reject"_s).empty());
}

TEST_F(CallManagerTest, AnsweringConnectsAndRejectingSendsUserReject)
{
    deliverInvite(u"in1"_s);
    ASSERT_EQ(manager->state, S::incoming);
    test::runTask(manager->answerCall(false));
    EXPECT_EQ(manager->state, S::connected);
    EXPECT_FALSE(media.isSpeakerOn) << "a voice answer goes to the earpiece";
    ASSERT_EQ(channel->sentOf(u"m.call.answer"_s).size(), 1u);
    try {
        test::runTask(manager->answerCall(true));
        ADD_FAILURE() << "answered twice";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "No incoming call to answer");
    }
    test::runTask(manager->hangUp());
    clock.advance(1500ms);

    deliverInvite(u"in2"_s);
    test::runTask(manager->rejectCall());
    const auto rejects = channel->sentOf(u"m.call.reject"_s);
    ASSERT_EQ(rejects.size(), 1u);
    EXPECT_EQ(rejects[0].content["reason"], "user_reject");
    EXPECT_EQ(manager->state, S::ended);
}

TEST_F(CallManagerTest, AFailedStartEndsTheSignallingCallSoTheNextCallWorks)
{
    channel->failSendsOf = QStringList{u"m.call.invite"_s};
    EXPECT_THROW(test::runTask(manager->startVoiceCall(kRoom, kPeer)), std::runtime_error);
    EXPECT_EQ(manager->state, S::ended);
    EXPECT_FALSE(manager->signalling()->callId()) << "the signalling's call ended too";
    ASSERT_EQ(channel->sentOf(u"m.call.hangup"_s).size(), 1u) << "the peer is told, as far as a send goes";

    // An invite now rings instead of being answered busy, and a new call starts.
    channel->failSendsOf.clear();
    deliverInvite(u"in1"_s);
    EXPECT_EQ(manager->state, S::incoming);
    EXPECT_TRUE(channel->sentOf(u"m.call.reject"_s).empty());
    test::runTask(manager->rejectCall());
    clock.advance(1500ms);
    test::runTask(manager->startVoiceCall(kRoom, kPeer));
    EXPECT_EQ(manager->state, S::ringing);
}

TEST_F(CallManagerTest, AFailedAnswerEndsTheSignallingCallToo)
{
    deliverInvite(u"in1"_s);
    media.failAnswer = true;
    try {
        test::runTask(manager->answerCall(true));
        ADD_FAILURE() << "the answer went through";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "NotReadableError: camera");
    }
    EXPECT_EQ(manager->state, S::ended);
    EXPECT_FALSE(manager->signalling()->callId());
    ASSERT_EQ(channel->sentOf(u"m.call.hangup"_s).size(), 1u);
    EXPECT_EQ(channel->sentOf(u"m.call.hangup"_s)[0].content["call_id"], "in1");
}

TEST_F(CallManagerTest, AFailedMediaInitialisationIsTriedAgain)
{
    media.failInitialize = true;
    EXPECT_THROW(test::runTask(manager->startVideoCall(kRoom, kPeer)), std::runtime_error);
    EXPECT_EQ(manager->state, S::idle);
    media.failInitialize = false;
    test::runTask(manager->startVideoCall(kRoom, kPeer));
    EXPECT_EQ(manager->state, S::ringing);
    EXPECT_EQ(media.initializeCalls, 2);
}

TEST_F(CallManagerTest, DisposalSendsNothingAndEndsTheNativeCallOnce)
{
    connectOutgoing();
    const QString callId = *manager->callId();
    channel->sent.clear();
    manager->dispose();
    manager->dispose();
    EXPECT_TRUE(channel->sent.empty());
    EXPECT_EQ(nativeEnds, QStringList{callId});
    EXPECT_EQ(media.disposeCalls, 1);
    states.clear();
    channel->deliver(kRoom, event(u"m.call.invite"_s, kPeer, {{"call_id", "late"}}));
    clock.advance(30s);
    EXPECT_TRUE(states.empty());
    EXPECT_FALSE(CallKitService::instance().activeCallIdProvider);
    EXPECT_FALSE(CallKitService::instance().onEnd);
}

TEST_F(CallManagerTest, ADisposedManagerTakesBackOnlyItsOwnBridgeCallbacks)
{
    auto owned = std::make_unique<test::FakeCallChannel>(clock, kMe, u"MYDEV"_s);
    test::FakeCallChannel* next = owned.get();
    CallManager successor(std::move(owned), media, clock);
    manager->dispose();
    ASSERT_TRUE(CallKitService::instance().onEnd) << "the successor's callbacks stay";
    ASSERT_TRUE(CallKitService::instance().activeCallIdProvider);

    // The successor's native callbacks act on its own call.
    next->deliver(kRoom, event(u"m.call.invite"_s, kPeer, {{"call_id", "in9"}}));
    ASSERT_EQ(successor.state, S::incoming);
    EXPECT_EQ(CallKitService::instance().activeCallIdProvider(), u"in9"_s);
    CallKitService::instance().onDecline(u"in9"_s);
    ASSERT_EQ(next->sentOf(u"m.call.reject"_s).size(), 1u);
    EXPECT_EQ(successor.state, S::ended);
}

TEST(CallManagerSignedOut, AStartEndsAtOnceAndStays)
{
    ManualRoomServiceClock clock;
    test::FakeWebRTCService media;
    CallManager manager(nullptr, media, clock);
    test::runTask(manager.startVideoCall(kRoom, kPeer));
    EXPECT_EQ(manager.state, VanuCallState::ended);
    clock.advance(10s);
    EXPECT_EQ(manager.state, VanuCallState::ended);
    EXPECT_FALSE(manager.signalling());
}

} // namespace
} // namespace zv
