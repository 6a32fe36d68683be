#include "core/voip/matrix_voip_service.h"

#include "call_test_doubles.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

using test::kRoom;
using test::kMe;
using test::kPeer;
using test::kThird;

class VoipSignalling : public ::testing::Test
{
protected:
    VoipSignalling()
    {
        voip.onIncomingCall = [this](QString room, QString callId, QString caller, bool video) {
            incoming.push_back({room, callId, caller, video});
        };
        voip.onCallEnded = [this](QString callId, std::chrono::milliseconds) { ended.append(callId); };
        voip.onCallHangup = [this](QString callId, QString reason) { hangups.append(callId + u" "_s + reason); };
        voip.onCallRejected = [this](QString callId, QString reason) { rejects.append(callId + u" "_s + reason); };
        voip.onCallConnected = [this](QString callId) { connected.append(callId); };
        voip.onCallAnswered = [this](QString callId) { answered.append(callId); };
    }

    nlohmann::json event(const QString& type, const QString& sender, nlohmann::json content, qint64 ageMs = 100)
    {
        return nlohmann::json{{"type", type.toStdString()}, {"sender", sender.toStdString()},
            {"event_id", u"$ev%1"_s.arg(++eventCounter).toStdString()},
            {"origin_server_ts", clock.now().toMSecsSinceEpoch() - ageMs}, {"content", std::move(content)}};
    }

    nlohmann::json invite(const QString& callId, const QString& sender = kPeer, bool video = true)
    {
        return event(u"m.call.invite"_s, sender, {{"call_id", callId.toStdString()}, {"party_id", "PEERDEV"},
            {"version", "1"}, {"lifetime", 60000},
            {"offer", {{"type", "offer"}, {"sdp", test::FakeWebRTCService::offerSdp(video).toStdString()}}}});
    }

    nlohmann::json forCall(const QString& type, const QString& sender, const QString& callId, nlohmann::json extra = {})
    {
        nlohmann::json content{{"call_id", callId.toStdString()}, {"party_id", "PEERDEV"}, {"version", "1"}};
        if (extra.is_object())
            content.update(extra);
        return event(type, sender, std::move(content));
    }

    // An outgoing video call whose invite has gone.
    QString placeCall()
    {
        voip.startVideoCall(kRoom, kPeer);
        return voip.callId().value_or(QString());
    }

    struct Incoming
    {
        QString room, callId, caller;
        bool video;
    };

    ManualRoomServiceClock clock;
    test::FakeWebRTCService media;
    test::FakeCallChannel channel{clock, kMe, u"MYDEV"_s};
    MatrixVoIPService voip{channel, media, clock};
    int eventCounter = 0;
    std::vector<Incoming> incoming;
    QStringList ended, hangups, rejects, connected, answered;
};

TEST_F(VoipSignalling, OutgoingCallSendsTheInviteWithItsFixedFields)
{
    const QString callId = placeCall();
    ASSERT_TRUE(callId.startsWith(u"vanu_"_s));
    const auto invites = channel.sentOf(u"m.call.invite"_s);
    ASSERT_EQ(invites.size(), 1u);
    const nlohmann::json& c = invites[0].content;
    EXPECT_EQ(c["call_id"], callId.toStdString());
    EXPECT_EQ(c["party_id"], "MYDEV");
    EXPECT_TRUE(c["version"].is_string());
    EXPECT_EQ(c["version"], "1");
    EXPECT_TRUE(c["lifetime"].is_number_integer());
    EXPECT_EQ(c["lifetime"], 60000);
    EXPECT_EQ(c["offer"]["type"], "offer");
    EXPECT_EQ(QString::fromStdString(c["offer"]["sdp"]), test::FakeWebRTCService::offerSdp(true));
    try {
        test::runTask(voip.startVoiceCall(kRoom, kPeer));
        ADD_FAILURE() << "a second call started";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Already in a call");
    }
}

TEST_F(VoipSignalling, CallIdIsTimeAndAStableHashOfTheUser)
{
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(1'765'000'000'123);
    const QString id = MatrixVoIPService::newCallId(at, kMe);
    EXPECT_TRUE(id.startsWith(u"vanu_1765000000123_"_s));
    EXPECT_EQ(id, MatrixVoIPService::newCallId(at, kMe));
    EXPECT_NE(id, MatrixVoIPService::newCallId(at, kPeer));
    EXPECT_EQ(MatrixVoIPService::newCallId(at, QString()), u"vanu_1765000000123_0"_s);
}

struct IntakeCase
{
    const char* name;
    nlohmann::json content;
    const char* sender;
    qint64 ageMs;
    bool rings;
    bool video;
};

class VoipInviteIntake : public VoipSignalling, public ::testing::WithParamInterface<IntakeCase> {};

TEST_P(VoipInviteIntake, RingsOnlyForUsableInvites)
{
    const IntakeCase& c = GetParam();
    channel.deliver(kRoom, event(u"m.call.invite"_s, QString::fromUtf8(c.sender), c.content, c.ageMs));
    ASSERT_EQ(incoming.size(), c.rings ? 1u : 0u);
    if (c.rings)
        EXPECT_EQ(incoming[0].video, c.video);
    EXPECT_TRUE(channel.sent.empty()) << "no reply to an invite that is taken or ignored";
}

nlohmann::json offerContent(const char* callId, const char* sdp, nlohmann::json lifetime = 60000)
{
    nlohmann::json content{{"call_id", callId}, {"offer", {{"type", "offer"}, {"sdp", sdp}}}};
    if (!lifetime.is_null())
        content["lifetime"] = lifetime;
    return content;
}

INSTANTIATE_TEST_SUITE_P(Table, VoipInviteIntake, ::testing::Values(
    IntakeCase{"video", offerContent("c1", "v=0\r\nm=audio 9 RTP\r\nm=video 9 RTP\r\n"), "@peer:example.org", 100, true, true},
    IntakeCase{"disabled_video_is_voice", offerContent("c1", "v=0\r\nm=audio 9 RTP\r\nm=video 0 RTP\r\n"),
        "@peer:example.org", 100, true, false},
    IntakeCase{"own_other_device", offerContent("c1", "m=audio 9"), "@me:example.org", 100, false, false},
    IntakeCase{"no_call_id", offerContent("", "m=audio 9"), "@peer:example.org", 100, false, false},
    IntakeCase{"just_within_lifetime", offerContent("c1", "m=audio 9"), "@peer:example.org", 65000, true, false},
    IntakeCase{"expired", offerContent("c1", "m=audio 9"), "@peer:example.org", 65001, false, false},
    IntakeCase{"lifetime_zero_is_default", offerContent("c1", "m=audio 9", 0), "@peer:example.org", 64000, true, false},
    IntakeCase{"lifetime_zero_expired", offerContent("c1", "m=audio 9", 0), "@peer:example.org", 66000, false, false},
    IntakeCase{"lifetime_text_is_default", offerContent("c1", "m=audio 9", "x"), "@peer:example.org", 66000, false,
        false},
    IntakeCase{"short_lifetime_honoured", offerContent("c1", "m=audio 9", 1000.9), "@peer:example.org", 6500, false,
        false}),
    [](const auto& info) { return std::string(info.param.name); });

// Send times and lifetimes that no 64-bit integer holds, read without an undefined conversion or an overflowing
// age: a send time that is not such an integer counts as none (the invite is too old to ring), a lifetime beyond
// them is the longest there is.
struct InviteTimeCase
{
    const char* name;
    nlohmann::json sentAt; // the event's origin_server_ts
    nlohmann::json lifetime;
    bool rings;
};

class VoipInviteTimes : public VoipSignalling, public ::testing::WithParamInterface<InviteTimeCase> {};

TEST_P(VoipInviteTimes, RingOnlyWithinALifetimeThatIsRead)
{
    const InviteTimeCase& c = GetParam();
    nlohmann::json invite = event(u"m.call.invite"_s, kPeer, offerContent("c1", "m=audio 9", c.lifetime));
    invite["origin_server_ts"] = c.sentAt;
    channel.deliver(kRoom, invite);
    EXPECT_EQ(incoming.size(), c.rings ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Table, VoipInviteTimes, ::testing::Values(
    InviteTimeCase{"sent_beyond_64_bits_as_a_float", 1.7e23, 60000, false},
    InviteTimeCase{"sent_below_64_bits_as_a_float", -1.7e23, 60000, false},
    InviteTimeCase{"sent_beyond_64_bits_unsigned", std::numeric_limits<std::uint64_t>::max(), 60000, false},
    InviteTimeCase{"sent_at_the_least_integer", std::numeric_limits<qint64>::min(), 60000, false},
    InviteTimeCase{"sent_at_the_least_integer_with_the_longest_lifetime", std::numeric_limits<qint64>::min(),
        std::numeric_limits<qint64>::max(), false},
    InviteTimeCase{"sent_at_the_greatest_integer_is_in_the_future", std::numeric_limits<qint64>::max(), 60000, true},
    InviteTimeCase{"sent_not_a_number", "yesterday", 60000, false},
    InviteTimeCase{"lifetime_beyond_64_bits_never_expires", 1, 1e300, true},
    InviteTimeCase{"lifetime_at_the_greatest_integer_never_expires", 1, std::numeric_limits<qint64>::max(), true},
    InviteTimeCase{"lifetime_below_64_bits_is_default", 1, -1e300, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VoipSignalling, AnInviteDuringACallGetsBusyAndTheCallGoesOn)
{
    const QString mine = placeCall();
    channel.rooms.append(u"!other:example.org"_s);
    channel.deliver(u"!other:example.org"_s, invite(u"zzz"_s, u"@third:example.org"_s));
    const auto busy = channel.sentOf(u"m.call.reject"_s);
    ASSERT_EQ(busy.size(), 1u);
    EXPECT_EQ(busy[0].roomId, u"!other:example.org"_s);
    EXPECT_EQ(busy[0].content["call_id"], "zzz");
    EXPECT_EQ(busy[0].content["reason"], "user_busy");
    EXPECT_EQ(voip.callId(), mine);
    EXPECT_TRUE(incoming.empty());
}

TEST_F(VoipSignalling, GlareKeepsTheLesserCallId)
{
    // The peer's call id is greater: this side's call goes on and the peer's gets busy.
    const QString mine = placeCall();
    channel.deliver(kRoom, invite(mine + u"9"_s));
    EXPECT_EQ(voip.callId(), mine);
    ASSERT_EQ(channel.sentOf(u"m.call.reject"_s).size(), 1u);
    EXPECT_TRUE(incoming.empty());

    // The peer's call id is lesser: this side hangs up its own call and rings the peer's.
    voip.hangUp();
    channel.sent.clear();
    const QString second = placeCall();
    channel.deliver(kRoom, invite(u"vanu_0_1"_s));
    const auto hangup = channel.sentOf(u"m.call.hangup"_s);
    ASSERT_EQ(hangup.size(), 1u);
    EXPECT_EQ(hangup[0].content["call_id"], second.toStdString());
    EXPECT_TRUE(channel.sentOf(u"m.call.reject"_s).empty());
    ASSERT_EQ(incoming.size(), 1u);
    EXPECT_EQ(incoming[0].callId, u"vanu_0_1"_s);
    EXPECT_EQ(voip.callId(), u"vanu_0_1"_s);
    EXPECT_FALSE(voip.isCaller());
}

TEST_F(VoipSignalling, EachEventIsHandledOnceAcrossBothFeedsAndTheMemoryHoldsTwoHundred)
{
    const nlohmann::json first = invite(u"c1"_s);
    channel.deliver(kRoom, first);
    channel.deliverBySync(kRoom, first);
    ASSERT_EQ(incoming.size(), 1u);
    voip.rejectCall();
    channel.deliver(kRoom, first);
    EXPECT_EQ(incoming.size(), 1u) << "still remembered";

    for (int i = 0; i < MatrixVoIPService::kMaxProcessedEventIds; ++i)
        channel.deliver(kRoom, forCall(u"m.call.candidates"_s, kPeer, u"gone"_s));
    channel.deliverBySync(kRoom, first);
    EXPECT_EQ(incoming.size(), 2u) << "the 201st id pushed the first out";
}

struct FilterCase
{
    const char* name;
    bool caller;
    const char* type;
    const char* sender;
    const char* callId;
    bool ends;
};

class VoipEventFilter : public VoipSignalling, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(VoipEventFilter, EndsOnlyForTheCurrentCallFromItsParties)
{
    const FilterCase& c = GetParam();
    QString callId;
    if (c.caller) {
        callId = placeCall();
    } else {
        channel.deliver(kRoom, invite(u"in1"_s));
        callId = u"in1"_s;
    }
    const QString target = QString::fromUtf8(c.callId).isEmpty() ? callId : QString::fromUtf8(c.callId);
    channel.deliver(kRoom, forCall(QString::fromUtf8(c.type), QString::fromUtf8(c.sender), target));
    EXPECT_EQ(voip.callId().has_value(), !c.ends);
    EXPECT_EQ(ended.size(), c.ends ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Table, VoipEventFilter, ::testing::Values(
    FilterCase{"peer_hangup", true, "m.call.hangup", "@peer:example.org", "", true},
    FilterCase{"peer_reject", true, "m.call.reject", "@peer:example.org", "", true},
    FilterCase{"wrong_call_id", true, "m.call.hangup", "@peer:example.org", "other", false},
    FilterCase{"stranger", true, "m.call.hangup", "@third:example.org", "", false},
    FilterCase{"own_hangup_as_caller", true, "m.call.hangup", "@me:example.org", "", false},
    FilterCase{"own_hangup_as_callee", false, "m.call.hangup", "@me:example.org", "", true},
    FilterCase{"own_reject_as_callee", false, "m.call.reject", "@me:example.org", "", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VoipSignalling, RemoteHangupAndRejectPassTheirReasonsAfterTheEnd)
{
    const QString first = placeCall();
    channel.deliver(kRoom, forCall(u"m.call.hangup"_s, kPeer, first));
    EXPECT_EQ(hangups, QStringList{first + u" user_hangup"_s});
    const QString second = placeCall();
    channel.deliver(kRoom, forCall(u"m.call.reject"_s, kPeer, second, {{"reason", "user_busy"}}));
    EXPECT_EQ(rejects, QStringList{second + u" user_busy"_s});
    EXPECT_EQ(ended, (QStringList{first, second}));
    EXPECT_EQ(media.hangUpCalls, 2);
}

TEST_F(VoipSignalling, CallerTakesTheAnswerSelectsItsPartyAndReportsConnected)
{
    const QString callId = placeCall();
    channel.deliver(kRoom, forCall(u"m.call.answer"_s, kMe, callId, {{"answer", {{"sdp", "own"}}}}));
    EXPECT_TRUE(media.remoteDescriptions.empty()) << "an answer of the own account is ignored";
    channel.deliver(kRoom, forCall(u"m.call.answer"_s, kPeer, callId, {{"answer", {{"sdp", "v=0 answer"}}}}));
    ASSERT_EQ(media.remoteDescriptions.size(), 1u);
    EXPECT_EQ(media.remoteDescriptions[0].type, u"answer"_s);
    const auto select = channel.sentOf(u"m.call.select_answer"_s);
    ASSERT_EQ(select.size(), 1u);
    EXPECT_EQ(select[0].content["selected_party_id"], "PEERDEV");
    EXPECT_EQ(select[0].content["party_id"], "MYDEV");
    EXPECT_EQ(answered, QStringList{callId});
    EXPECT_EQ(connected, QStringList{callId});
    clock.advance(2500ms);
    ASSERT_TRUE(voip.callDuration());
    EXPECT_EQ(*voip.callDuration(), 2500ms);
}

TEST_F(VoipSignalling, AnAnswerThatCannotBeAppliedEndsTheCallWithUnknownError)
{
    const QString callId = placeCall();
    media.failRemoteDescription = true;
    channel.deliver(kRoom, forCall(u"m.call.answer"_s, kPeer, callId, {{"answer", {{"sdp", "broken"}}}}));
    EXPECT_FALSE(voip.callId());
    EXPECT_EQ(ended, QStringList{callId});
    const auto hangup = channel.sentOf(u"m.call.hangup"_s);
    ASSERT_EQ(hangup.size(), 1u);
    EXPECT_EQ(hangup[0].content["reason"], "unknown_error");
    EXPECT_TRUE(connected.isEmpty());
}

TEST_F(VoipSignalling, SelectAnswerForAnotherDeviceEndsTheCallee)
{
    channel.deliver(kRoom, invite(u"in1"_s));
    channel.deliver(kRoom, forCall(u"m.call.select_answer"_s, kPeer, u"in1"_s, {{"selected_party_id", "MYDEV"}}));
    EXPECT_TRUE(voip.callId());
    channel.deliver(kRoom, forCall(u"m.call.select_answer"_s, kPeer, u"in1"_s, {{"selected_party_id", "OTHER"}}));
    EXPECT_FALSE(voip.callId());
    EXPECT_EQ(hangups, QStringList{u"in1 answered_elsewhere"_s});
}

TEST_F(VoipSignalling, CalleeAnswersThePendingOfferAndRingingCandidatesReachTheConnection)
{
    channel.deliver(kRoom, invite(u"in1"_s));
    channel.deliver(kRoom, forCall(u"m.call.candidates"_s, kPeer, u"in1"_s,
        {{"candidates", {{{"candidate", "candidate:1 1 UDP 1 10.0.0.1 5000 typ host"}, {"sdpMid", "0"},
                             {"sdpMLineIndex", "0"}},
                            "not an object", {{"candidate", "  "}}}}}));
    EXPECT_TRUE(media.remoteCandidates.isEmpty()) << "held until the remote description is applied";
    voip.answerCall(true);
    ASSERT_EQ(media.answered.size(), 1u);
    EXPECT_EQ(media.answered[0].sdp, test::FakeWebRTCService::offerSdp(true));
    EXPECT_EQ(media.remoteCandidates, QStringList{u"candidate:1 1 UDP 1 10.0.0.1 5000 typ host"_s});
    const auto answers = channel.sentOf(u"m.call.answer"_s);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].content["answer"]["type"], "answer");
    EXPECT_EQ(connected, QStringList{u"in1"_s});
}

TEST_F(VoipSignalling, LocalCandidatesGoInOneBatchAfterTheInvite)
{
    channel.sendDelay = 50ms;
    const QString callId = placeCall();
    media.gather(u"candidate:a"_s);
    clock.advance(30ms);
    media.gather(u"candidate:b"_s);
    media.gather(u"   "_s);
    clock.advance(30ms);
    EXPECT_TRUE(channel.sentOf(u"m.call.candidates"_s).empty());
    media.gather(u"candidate:c"_s);
    clock.advance(99ms);
    EXPECT_TRUE(channel.sentOf(u"m.call.candidates"_s).empty()) << "a burst waits 100 ms after its last";
    clock.advance(1ms);
    EXPECT_TRUE(channel.sentOf(u"m.call.candidates"_s).empty()) << "not before the invite has gone";
    ASSERT_EQ(channel.sentOf(u"m.call.invite"_s).size(), 1u);
    clock.advance(50ms);
    const auto batches = channel.sentOf(u"m.call.candidates"_s);
    ASSERT_EQ(batches.size(), 1u);
    const nlohmann::json& list = batches[0].content["candidates"];
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]["candidate"], "candidate:a");
    EXPECT_EQ(list[0]["sdpMid"], "0");
    EXPECT_EQ(list[0]["sdpMLineIndex"], 0);
    EXPECT_EQ(batches[0].content["call_id"], callId.toStdString());

    // Candidates pending when the call ends are never sent.
    media.gather(u"candidate:d"_s);
    voip.hangUp();
    clock.advance(500ms);
    EXPECT_EQ(channel.sentOf(u"m.call.candidates"_s).size(), 1u);
}

TEST_F(VoipSignalling, AHangUpWhileTheInviteIsPreparedSendsNoInvite)
{
    media.clock = &clock;
    media.offerDelay = 50ms;
    const QString callId = placeCall();
    voip.hangUp();
    clock.advance(200ms);
    EXPECT_TRUE(channel.sentOf(u"m.call.invite"_s).empty());
    const auto hangups = channel.sentOf(u"m.call.hangup"_s);
    ASSERT_EQ(hangups.size(), 1u);
    EXPECT_EQ(hangups[0].content["call_id"], callId.toStdString());
    EXPECT_EQ(hangups[0].content["reason"], "user_hangup");
    EXPECT_EQ(hangups[0].content["version"], "1");
    EXPECT_FALSE(hangups[0].content.contains("duration"));
}

TEST_F(VoipSignalling, DisposalEndsTheCallWithoutSendingOrCallingBack)
{
    placeCall();
    channel.sent.clear();
    voip.dispose();
    EXPECT_FALSE(voip.callId());
    EXPECT_TRUE(ended.isEmpty());
    EXPECT_TRUE(channel.sent.empty());
    channel.deliver(kRoom, invite(u"late"_s));
    EXPECT_TRUE(incoming.empty());
}

TEST_F(VoipSignalling, WithoutDeviceIdThePartyIsUnknown)
{
    test::FakeCallChannel bare(clock, kMe, QString());
    MatrixVoIPService service(bare, media, clock);
    service.startVoiceCall(kRoom, kPeer);
    ASSERT_EQ(bare.sentOf(u"m.call.invite"_s).size(), 1u);
    EXPECT_EQ(bare.sentOf(u"m.call.invite"_s)[0].content["party_id"], "unknown");
}

TEST_F(VoipSignalling, NegotiateWithoutUsableDescriptionIsSkipped)
{
    const QString callId = placeCall();
    channel.deliver(kRoom, forCall(u"m.call.negotiate"_s, kPeer, callId));
    channel.deliver(kRoom, forCall(u"m.call.negotiate"_s, kPeer, callId, {{"description", {{"sdp", "x"}}}}));
    EXPECT_TRUE(media.answered.empty());
    channel.deliver(kRoom, forCall(u"m.call.negotiate"_s, kPeer, callId,
        {{"offer", {{"type", "offer"}, {"sdp", "m=audio 9"}}}}));
    ASSERT_EQ(media.answered.size(), 1u);
    const auto negotiate = channel.sentOf(u"m.call.negotiate"_s);
    ASSERT_EQ(negotiate.size(), 1u);
    EXPECT_EQ(negotiate[0].content["description"]["type"], "answer");
    EXPECT_EQ(negotiate[0].content["answer"]["type"], "answer");
    EXPECT_FALSE(negotiate[0].content.contains("offer"));
}

TEST(VoipActiveVideo, FirstVideoLineDecides)
{
    EXPECT_FALSE(MatrixVoIPService::hasActiveVideoMedia(std::nullopt));
    EXPECT_FALSE(MatrixVoIPService::hasActiveVideoMedia(u"m=audio 9"_s));
    EXPECT_TRUE(MatrixVoIPService::hasActiveVideoMedia(u"m=audio 9\r\n  m=video 9 RTP\r\n"_s));
    EXPECT_FALSE(MatrixVoIPService::hasActiveVideoMedia(u"m=video 0 RTP\nm=video 9 RTP"_s));
    EXPECT_FALSE(MatrixVoIPService::hasActiveVideoMedia(u"a=x m=video 9"_s));
}

} // namespace
} // namespace zv
