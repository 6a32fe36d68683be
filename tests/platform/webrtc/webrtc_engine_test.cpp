#include "platform/webrtc/gst_webrtc_engine.h"
#include "platform/webrtc/lazy_webrtc_engine.h"

#include <gst/gst.h>

#include <gtest/gtest.h>

#include <QFile>

using namespace Qt::StringLiterals;
using namespace zv::platform::webrtc;

namespace {

struct TurnUriCase
{
    const char* name;
    const char* url;
    const char* username;
    const char* credential;
    const char* expected;
};

class TurnServerUri : public ::testing::TestWithParam<TurnUriCase> {};

// Synapse's time-limited user names hold a ":" and passwords may hold "@", "/" or "+": webrtcbin reads the
// user and password out of a URI, so each must arrive percent-encoded.
TEST_P(TurnServerUri, EncodesUserAndPasswordIntoTheAddress)
{
    const auto& c = GetParam();
    EXPECT_EQ(GstWebRtcEngine::turnServerUri(QString::fromUtf8(c.url), QString::fromUtf8(c.username),
                  QString::fromUtf8(c.credential)),
        QString::fromUtf8(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Table, TurnServerUri,
    ::testing::Values(
        TurnUriCase {"homeserver_udp", "turn:127.0.0.1:3478?transport=udp", "1700000000:@a:localhost", "p@ss/w+rd=",
            "turn://1700000000%3A%40a%3Alocalhost:p%40ss%2Fw%2Brd%3D@127.0.0.1:3478?transport=udp"},
        TurnUriCase {"turns_keeps_scheme", "turns:relay.example:5349?transport=tcp", "u", "p",
            "turns://u:p@relay.example:5349?transport=tcp"},
        TurnUriCase {"default_turn_port", "turn:relay.example", "u", "p", "turn://u:p@relay.example:3478"},
        TurnUriCase {"default_turns_port", "turns:relay.example", "u", "p", "turns://u:p@relay.example:5349"},
        TurnUriCase {"stun_is_no_turn", "stun:stun.example:19302", "u", "p", ""},
        TurnUriCase {"garbage", "not a url", "u", "p", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StunServerUri, TakesTheFirstFormWebrtcbinReads)
{
    EXPECT_EQ(GstWebRtcEngine::stunServerUri(u"stun:stun.example:19302"_s), u"stun://stun.example:19302"_s);
    EXPECT_EQ(GstWebRtcEngine::stunServerUri(u"stun:stun.example"_s), u"stun://stun.example:3478"_s);
    EXPECT_EQ(GstWebRtcEngine::stunServerUri(u"turn:relay.example:3478"_s), QString());
}

TEST(GstWebRtcEngine, AMissingElementMakesItUnavailableAndSaysWhich)
{
    GstWebRtcEngine engine({u"webrtcbin"_s, u"zvnosuchelement"_s});
    EXPECT_FALSE(engine.isAvailable());
    EXPECT_TRUE(engine.unavailableReason().contains(u"zvnosuchelement"_s)) << engine.unavailableReason().toStdString();
    EXPECT_FALSE(engine.unavailableReason().contains(u"webrtcbin"_s));

    QFuture<MediaStreamPtr> capture = engine.getUserMedia({{"audio", true}, {"video", false}});
    try {
        capture.waitForFinished();
        (void)capture.result();
        ADD_FAILURE() << "capture worked without the engine's elements";
    } catch (const WebRtcError& error) {
        EXPECT_EQ(error.name(), u"NotSupportedError"_s);
        EXPECT_TRUE(error.message().contains(u"zvnosuchelement"_s));
    }
    EXPECT_THROW(engine.createPeerConnection({}), WebRtcError);
}

TEST(GstWebRtcEngine, IsAvailableWithTheInstalledElements)
{
    GstWebRtcEngine engine;
    EXPECT_TRUE(engine.isAvailable()) << engine.unavailableReason().toStdString();
}

TEST(LazyWebRtcEngine, AMissingPluginIsUnavailableWithItsReasonAndLoadsNothing)
{
    LazyWebRtcEngine engine(u"/nonexistent/libzv_engine_webrtc.so"_s);
    EXPECT_FALSE(engine.isAvailable());
    EXPECT_TRUE(engine.unavailableReason().contains(u"missing"_s)) << engine.unavailableReason().toStdString();
    EXPECT_THROW(engine.createPeerConnection({}), WebRtcError);
    EXPECT_FALSE(engine.isEngineLoaded());
}

TEST(LazyWebRtcEngine, LoadsThePluginOnFirstUseOnly)
{
    LazyWebRtcEngine engine;
    EXPECT_TRUE(engine.isAvailable()) << engine.unavailableReason().toStdString();
    EXPECT_FALSE(engine.isEngineLoaded());
    const auto stream = engine.createLocalMediaStream(u"vanu_remote_stream"_s);
    EXPECT_TRUE(engine.isEngineLoaded());
    EXPECT_EQ(stream->id(), u"vanu_remote_stream"_s);
}

struct DisplayCaptureCase
{
    const char* name;
    const char* platform;
    bool x11Display;
    bool available;
};

class DisplayCapture : public ::testing::TestWithParam<DisplayCaptureCase> {};

// The screen is read from an X11 display; a Wayland session says it cannot share rather than send the picture
// of the X server beside it, which holds none of the Wayland windows.
TEST_P(DisplayCapture, IsAvailableOnlyWhereAnX11ScreenIsWhatTheUserSees)
{
    const auto& c = GetParam();
    const QString reason = GstWebRtcEngine::displayCaptureUnavailableReason(QString::fromUtf8(c.platform), c.x11Display);
    EXPECT_EQ(reason.isEmpty(), c.available) << reason.toStdString();
    if (!c.available)
        EXPECT_TRUE(reason.startsWith(u"screen: "_s)) << reason.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Table, DisplayCapture,
    ::testing::Values(
        DisplayCaptureCase {"x11", "xcb", true, true},
        DisplayCaptureCase {"wayland_with_xwayland", "wayland", true, false},
        DisplayCaptureCase {"wayland_egl", "wayland-egl", false, false},
        DisplayCaptureCase {"offscreen_beside_an_x_server", "offscreen", true, true},
        DisplayCaptureCase {"offscreen_without_display", "offscreen", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct DeviceErrorCase
{
    const char* name;
    const char* device;
    int resourceCode;
    const char* debug;
    const char* expectedName;
    const char* message = "Could not open device";
};

class CaptureErrors : public ::testing::TestWithParam<DeviceErrorCase> {};

// The call's error handling reads the failure's name and the device from the text: "NotAllowedError: camera: ..."
// asks for permission, "NotReadableError" says the device is busy, "NotFoundError" that there is none,
// "AbortError" that the microphone's sound server could not be reached.
TEST_P(CaptureErrors, NameTheKindOfFailureThenTheDevice)
{
    const auto& c = GetParam();
    const WebRtcError error = GstWebRtcEngine::captureError(QString::fromUtf8(c.device), c.resourceCode,
        QString::fromUtf8(c.message), QString::fromUtf8(c.debug));
    EXPECT_EQ(error.name(), QString::fromUtf8(c.expectedName));
    EXPECT_TRUE(QString::fromUtf8(error.what()).startsWith(u"%1: %2: "_s.arg(error.name(), QString::fromUtf8(c.device))))
        << error.what();
}

INSTANTIATE_TEST_SUITE_P(Table, CaptureErrors,
    ::testing::Values(
        DeviceErrorCase {"not_authorized", "camera", GST_RESOURCE_ERROR_NOT_AUTHORIZED, "", "NotAllowedError"},
        DeviceErrorCase {"permission_denied_on_open", "camera", GST_RESOURCE_ERROR_OPEN_READ_WRITE,
            "system error: Permission denied", "NotAllowedError"},
        DeviceErrorCase {"not_found", "microphone", GST_RESOURCE_ERROR_NOT_FOUND, "", "NotFoundError"},
        DeviceErrorCase {"busy", "camera", GST_RESOURCE_ERROR_BUSY, "Device or resource busy", "NotReadableError"},
        DeviceErrorCase {"server_gone", "microphone", GST_RESOURCE_ERROR_OPEN_READ, "Connection refused", "AbortError"},
        // What pulsesrc says without a sound server; no device is busy.
        DeviceErrorCase {"no_sound_server", "microphone", GST_RESOURCE_ERROR_FAILED,
            "../ext/pulse/pulsesrc.c(1016): gst_pulsesrc_open (): /GstPipeline:pipeline0/GstPulseSrc:pulsesrc0",
            "AbortError", "Failed to connect: Connection refused"},
        DeviceErrorCase {"microphone_busy", "microphone", GST_RESOURCE_ERROR_BUSY, "Device or resource busy",
            "NotReadableError"},
        DeviceErrorCase {"not_a_resource_error", "screen", -1, "", "NotReadableError"}),
    [](const auto& info) { return std::string(info.param.name); });

// Capture on a machine without the device: the failure a user without a camera or sound server meets.
TEST(GstWebRtcEngine, CaptureWithoutTheDeviceFailsWithItsName)
{
    qunsetenv("ZV_WEBRTC_TEST_SOURCES");
    GstWebRtcEngine engine;
    auto failureOf = [&](QFuture<MediaStreamPtr> future) -> QString {
        try {
            future.waitForFinished();
            for (const auto& track : future.result()->tracks())
                track->stop();
            return {};
        } catch (const WebRtcError& error) {
            return QString::fromUtf8(error.what());
        }
    };
    if (QFile::exists(u"/dev/video0"_s))
        GTEST_SKIP() << "this machine has a camera";
    EXPECT_TRUE(failureOf(engine.getUserMedia({{"video", true}})).startsWith(u"NotFoundError: camera: "_s));

    const bool hadServer = qEnvironmentVariableIsSet("PULSE_SERVER");
    const QByteArray server = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", "unix:/nonexistent/zv-no-sound-server");
    const QString microphone = failureOf(engine.getUserMedia({{"audio", true}}));
    if (hadServer)
        qputenv("PULSE_SERVER", server);
    else
        qunsetenv("PULSE_SERVER");
    EXPECT_TRUE(microphone.startsWith(u"AbortError: microphone: the sound server could not be reached"_s))
        << microphone.toStdString();
}

} // namespace
