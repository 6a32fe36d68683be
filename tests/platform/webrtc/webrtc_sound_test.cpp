#include "platform/webrtc/gst_webrtc_engine.h"

#include "tests/support/wait_until.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace zv::platform::webrtc;

namespace {

MediaStreamPtr captured(QFuture<MediaStreamPtr> future)
{
    future.waitForFinished();
    return future.result();
}

// The constraints a call asks for: echo cancellation (against the sound the calls play, which the engine's echo
// probe hears; without it the processing would not start), noise suppression and gain control.
TEST(GstWebRtcEngineSound, TheSoundServersMicrophoneIsCapturedThroughTheVoiceProcessing)
{
    qunsetenv("ZV_WEBRTC_TEST_SOURCES");
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("PULSE_SERVER")) << "run through ctest: the PulseAudio fixture";
    GstWebRtcEngine engine;
    const nlohmann::json constraints = {
        {"audio", {{"echoCancellation", true}, {"noiseSuppression", true}, {"autoGainControl", true}}},
        {"video", false},
    };
    MediaStreamPtr stream;
    ASSERT_NO_THROW(stream = captured(engine.getUserMedia(constraints)));
    ASSERT_EQ(stream->audioTracks().size(), 1u);
    EXPECT_TRUE(stream->videoTracks().empty());
    const auto track = stream->audioTracks().front();
    zv::test::waitUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_FALSE(track->isStopped()) << "the capture keeps running";
    track->stop();
    EXPECT_TRUE(track->isStopped());
}

} // namespace
