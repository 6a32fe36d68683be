#include "call_test_peers.h"
#include "scoped_environment.h"

#include "core/voip/call_error_handler.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace zv;
using zv::test::CallPeer;
using zv::test::runTask;

namespace {

const nlohmann::json kLoopbackOnly = {{"iceServers", nlohmann::json::array()}};

IceCandidate candidateAt(const QString& text, std::optional<int> line)
{
    return IceCandidate {text, u"0"_s, line};
}

TEST(WebRTCServiceDescription, CandidatesGoAtTheEndOfTheirMediaSection)
{
    const QString sdp = u"v=0\r\ns=-\r\nm=audio 9 UDP/TLS/RTP/SAVPF 96\r\na=mid:audio0\r\n"
                        "m=video 9 UDP/TLS/RTP/SAVPF 97\r\na=mid:video1\r\n"_s;
    const SessionDescription written = EngineWebRTCService::withCandidates({u"answer"_s, sdp},
        {candidateAt(u"candidate:1 1 UDP 2 192.0.2.2 5000 typ host"_s, 1),
            candidateAt(u"candidate:2 1 UDP 2 192.0.2.2 5002 typ host"_s, 0),
            candidateAt(u"candidate:3 1 UDP 2 192.0.2.2 5004 typ host"_s, 2),  // no such section
            candidateAt(u"candidate:4 1 UDP 2 192.0.2.2 5006 typ host"_s, std::nullopt),
            candidateAt(u"candidate:5 1 UDP 2 192.0.2.2 5008 typ host\r\na=evil"_s, 0),
            candidateAt(u"candidate:1 1 UDP 2 192.0.2.2 5000 typ host"_s, 1),  // the same again
            candidateAt(u"  "_s, 0)});
    EXPECT_EQ(written.type, u"answer"_s);
    EXPECT_EQ(written.sdp,
        u"v=0\r\ns=-\r\nm=audio 9 UDP/TLS/RTP/SAVPF 96\r\na=mid:audio0\r\n"
        "a=candidate:2 1 UDP 2 192.0.2.2 5002 typ host\r\n"
        "m=video 9 UDP/TLS/RTP/SAVPF 97\r\na=mid:video1\r\n"
        "a=candidate:1 1 UDP 2 192.0.2.2 5000 typ host\r\n"_s);

    // Without candidates (or media sections) the description stays as it was.
    EXPECT_EQ(EngineWebRTCService::withCandidates({u"offer"_s, sdp}, {}).sdp, sdp);
    EXPECT_EQ(EngineWebRTCService::withCandidates({u"offer"_s, u"v=0\ns=-\n"_s},
                  {candidateAt(u"candidate:1 1 UDP 2 192.0.2.2 5000 typ host"_s, 0)}).sdp,
        u"v=0\ns=-\n"_s);
}

TEST(WebRTCServiceCall, TwoSidesSeeEachOthersPictureAndHearEachOthersTone)
{
    CallPeer caller(u"red:440"_s, kLoopbackOnly);
    CallPeer callee(u"blue:660"_s, kLoopbackOnly);
    const SessionDescription offer = test::callEachOther(caller, callee);
    // Port 0 on the video line would tell the callee's client that this is a voice call.
    EXPECT_GT(test::mediaPort(offer, u"video"_s), 0);
    EXPECT_GT(test::mediaPort(offer, u"audio"_s), 0);

    EXPECT_TRUE(test::exchangeMedia(caller, Qt::red, callee, Qt::blue));
    EXPECT_NE(std::find(caller.states.begin(), caller.states.end(), PeerConnectionState::connected), caller.states.end());
    EXPECT_TRUE(caller.service.localRenderer().hasFrame()) << "the caller's own preview shows its camera";
    EXPECT_EQ(caller.service.pendingRemoteCandidateCount(), 0) << "candidates queued before the answer were flushed";

    // A hang-up leaves nothing running: the connection and the capture are gone with their pipelines.
    std::weak_ptr<platform::webrtc::PeerConnection> connection = caller.service.peerConnection();
    std::vector<std::weak_ptr<platform::webrtc::MediaStreamTrack>> tracks;
    for (const auto& track : caller.service.localStream()->tracks())
        tracks.push_back(track);
    for (const auto& track : caller.service.remoteStream()->tracks())
        tracks.push_back(track);
    runTask(caller.service.hangUp());
    runTask(callee.service.hangUp());
    test::waitUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_TRUE(connection.expired());
    for (const auto& track : tracks)
        EXPECT_TRUE(track.expired());
    EXPECT_FALSE(caller.service.peerConnection());
    EXPECT_FALSE(caller.service.localStream());
    EXPECT_FALSE(caller.service.localRenderer().hasFrame());
}

TEST(WebRTCServiceCall, MuteAndCameraOffReachThePeerAsSilenceAndBlack)
{
    CallPeer caller(u"green:440"_s, kLoopbackOnly);
    CallPeer callee(u"white:660"_s, kLoopbackOnly);
    test::callEachOther(caller, callee);
    ASSERT_TRUE(test::exchangeMedia(caller, QColor(0, 255, 0), callee, Qt::white));

    caller.service.toggleMute();
    caller.service.toggleVideo();
    EXPECT_FALSE(caller.service.isAudioEnabled);
    EXPECT_FALSE(caller.service.isVideoEnabled);
    EXPECT_TRUE(test::waitUntil([&] { return callee.sees(Qt::black) && callee.remoteAudioLevel() < 0.01; }))
        << "callee hears " << callee.remoteAudioLevel();

    caller.service.toggleMute();
    caller.service.toggleVideo();
    EXPECT_TRUE(test::waitUntil([&] { return callee.sees(QColor(0, 255, 0)) && callee.remoteAudioLevel() > 0.05; }));
    runTask(caller.service.hangUp());
    runTask(callee.service.hangUp());
}

TEST(WebRTCServiceCall, ScreenShareReplacesTheSentPictureAndStopBringsTheCameraBack)
{
    CallPeer caller(u"red:440"_s, kLoopbackOnly);
    CallPeer callee(u"blue:660"_s, kLoopbackOnly);
    test::callEachOther(caller, callee);
    ASSERT_TRUE(test::exchangeMedia(caller, Qt::red, callee, Qt::blue));

    runTask(caller.service.startScreenShare());
    EXPECT_TRUE(caller.service.isScreenSharing);
    // The shared screen of the test sources is the moving ball on black.
    EXPECT_TRUE(test::waitUntil([&] { return callee.sees(Qt::black); }));

    runTask(caller.service.stopScreenShare());
    EXPECT_FALSE(caller.service.isScreenSharing);
    EXPECT_TRUE(test::waitUntil([&] { return callee.sees(Qt::red); }));
    runTask(caller.service.hangUp());
    runTask(callee.service.hangUp());
}

// A video call whose camera did not start runs on sound alone: it has no picture for the screen to replace, and
// sharing says so instead of claiming to share what never leaves the machine.
TEST(WebRTCServiceCall, ScreenShareInACallWithoutACameraFailsAndSharesNothing)
{
    CallPeer caller(u"red:440"_s, kLoopbackOnly, false);
    CallPeer callee(u"blue:660"_s, kLoopbackOnly);
    test::callEachOther(caller, callee);
    ASSERT_TRUE(test::waitUntil([&] { return callee.remoteAudioLevel() > 0.05; })) << "the call runs on sound";
    ASSERT_TRUE(caller.service.localStream()->videoTracks().empty());

    try {
        runTask(caller.service.startScreenShare());
        ADD_FAILURE() << "sharing started with no picture to send";
    } catch (const platform::webrtc::WebRtcError& error) {
        EXPECT_TRUE(error.message().startsWith(u"screen: "_s)) << error.what();
    }
    EXPECT_FALSE(caller.service.isScreenSharing);
    EXPECT_FALSE(caller.service.screenStream()) << "the screen was not captured";
    runTask(caller.service.hangUp());
    runTask(callee.service.hangUp());
}

// What the call manager does 3 s into an interruption: a restart offer sent as a renegotiation and answered on
// the peer's current connection; the call carries on over the same connection.
TEST(WebRTCServiceCall, AnIceRestartIsAnsweredOnTheCurrentConnection)
{
    CallPeer caller(u"red:440"_s, kLoopbackOnly);
    CallPeer callee(u"blue:660"_s, kLoopbackOnly);
    test::callEachOther(caller, callee);
    ASSERT_TRUE(test::exchangeMedia(caller, Qt::red, callee, Qt::blue));
    const auto callerConnection = caller.service.peerConnection();
    const auto calleeConnection = callee.service.peerConnection();

    const std::optional<SessionDescription> restart = runTask(caller.service.restartIce());
    ASSERT_TRUE(restart);
    EXPECT_EQ(restart->type, u"offer"_s);
    const std::optional<SessionDescription> answer = runTask(callee.service.answerRenegotiation(*restart, true));
    ASSERT_TRUE(answer);
    runTask(caller.service.setRemoteDescription(*answer));

    EXPECT_EQ(caller.service.peerConnection(), callerConnection);
    EXPECT_EQ(callee.service.peerConnection(), calleeConnection);
    EXPECT_TRUE(test::exchangeMedia(caller, Qt::red, callee, Qt::blue));
    runTask(caller.service.hangUp());
    runTask(callee.service.hangUp());
    EXPECT_FALSE(runTask(caller.service.restartIce())) << "no connection, no restart";
    EXPECT_FALSE(runTask(callee.service.answerRenegotiation(*restart, true)));
}

TEST(WebRTCServiceCall, AHangUpDuringSetUpEndsTheOfferWithCallEndedAndLeavesNothingOpen)
{
    // The configuration arrives only after the hang-up, as a slow TURN request would.
    bool released = false;
    test::TestSourceEngine engine(u"red:440"_s);
    EngineWebRTCService service({
        .engine = [&]() -> platform::webrtc::WebRtcEngine& { return engine; },
        .iceConfiguration = [&]() -> QCoro::Task<nlohmann::json> {
            co_await QCoro::sleepFor(std::chrono::milliseconds(100));
            released = true;
            co_return kLoopbackOnly;
        },
        .turnCredentials = nullptr,
    });
    auto offer = service.createOffer(true);
    runTask(service.hangUp());
    EXPECT_THROW(runTask(std::move(offer)), CallEndedError);
    EXPECT_TRUE(released);
    EXPECT_FALSE(service.peerConnection());
    EXPECT_FALSE(service.localStream());
}

// A voice call on a machine whose sound server is not running: the user is told that, not that the microphone is
// busy or refused.
TEST(WebRTCServiceCall, AVoiceCallWithoutASoundServerSaysTheSoundServerCouldNotBeReached)
{
    EngineWebRTCService service({
        .engine = []() -> platform::webrtc::WebRtcEngine& { return test::gstEngine(); },
        .iceConfiguration = []() -> QCoro::Task<nlohmann::json> { co_return kLoopbackOnly; },
        .turnCredentials = nullptr,
    });
    std::exception_ptr failure;
    {
        const test::ScopedEnvironment noSoundServer("PULSE_SERVER", "unix:/nonexistent/zv-no-sound-server");
        const test::ScopedEnvironment devices("ZV_WEBRTC_TEST_SOURCES", nullptr);
        try {
            runTask(service.createOffer(false));
        } catch (...) {
            failure = std::current_exception();
        }
        runTask(service.hangUp());
    }
    if (!failure)
        GTEST_SKIP() << "this machine has a microphone outside the sound server";

    const QString shown = CallErrorHandler::formatError(failure);
    EXPECT_TRUE(shown.startsWith(u"Lỗi thiết lập cuộc gọi: "_s)) << shown.toStdString();
    EXPECT_TRUE(shown.contains(u"the sound server could not be reached"_s)) << shown.toStdString();
    EXPECT_NE(shown, u"Thiết bị Micrô hoặc Máy ảnh đang bị ứng dụng khác sử dụng."_s);
    EXPECT_FALSE(CallErrorHandler::isMicrophonePermissionError(failure));
    EXPECT_FALSE(service.localStream());
    EXPECT_FALSE(service.peerConnection());
}

TEST(WebRTCServiceCall, CandidatesQueuedWhileRingingWaitForTheOfferAndAHangUpDropsThem)
{
    CallPeer side(u"red:440"_s, kLoopbackOnly);
    const IceCandidate early {u"candidate:1 1 UDP 2122252543 127.0.0.1 40000 typ host"_s, u"0"_s, 0};
    runTask(side.service.addIceCandidate({u"   "_s, u"0"_s, 0}));
    EXPECT_EQ(side.service.pendingRemoteCandidateCount(), 0) << "a blank candidate is ignored";
    runTask(side.service.addIceCandidate(early));
    EXPECT_EQ(side.service.pendingRemoteCandidateCount(), 1) << "no connection yet: queued";

    // The call rings, the user answers: the early candidate is added once the offer is applied.
    CallPeer caller(u"blue:660"_s, kLoopbackOnly);
    const SessionDescription offer = runTask(caller.service.createOffer(false));
    runTask(side.service.createAnswer(offer, false));
    EXPECT_EQ(side.service.pendingRemoteCandidateCount(), 0);
    runTask(caller.service.hangUp());
    runTask(side.service.hangUp());

    runTask(side.service.addIceCandidate(early));
    ASSERT_EQ(side.service.pendingRemoteCandidateCount(), 1);
    runTask(side.service.hangUp());
    EXPECT_EQ(side.service.pendingRemoteCandidateCount(), 0) << "an ended call's candidates never reach the next";
}

} // namespace
