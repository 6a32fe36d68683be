#pragma once

#include "platform/webrtc/webrtc_engine.h"

#include <QObject>
#include <QStringList>

#include <memory>

namespace zv::platform::webrtc {

// Where capture comes from: the machine's devices (v4l2src, pulsesrc, ximagesrc) or, for tests and CI, the
// test sources. The environment variable ZV_WEBRTC_TEST_SOURCES switches to test sources; its value
// "<pattern>:<tone>" names the videotestsrc pattern and the audiotestsrc frequency in Hz ("red:440"; either may
// be left out). It is read at each capture, so one process can capture two different sides.
struct TestSources
{
    QString pattern;
    double toneHz = 440.0;

    static std::optional<TestSources> fromEnvironment();
};

// The WebRTC engine on GStreamer's webrtcbin and libnice. Every local track is a small pipeline of its own
// (a source, scaling, the echo and noise processing of webrtcdsp for a microphone) whose buffers are handed to
// the connections that send it; every peer connection is one pipeline with webrtcbin, an input-selector before
// each encoder (VP8 for video, Opus for audio: replacing a sender's track switches the selector), and a decoder
// chain per remote track that ends in an appsink (frames for the renderers) or the audio output. Streaming
// threads never touch these objects: what they report is copied and posted to the UI thread first.
class GstWebRtcEngine final : public QObject, public WebRtcEngine
{
public:
    // The elements a call cannot do without; a missing one makes the engine unavailable.
    static QStringList requiredElements();

    // `required` overrides the element list (tests name a missing one).
    explicit GstWebRtcEngine(QStringList required = requiredElements());
    ~GstWebRtcEngine() override;

    bool isAvailable() const override { return unavailableReason_.isEmpty(); }
    QString unavailableReason() const override { return unavailableReason_; }

    QFuture<MediaStreamPtr> getUserMedia(const nlohmann::json& constraints) override;
    QFuture<MediaStreamPtr> getDisplayMedia(const nlohmann::json& constraints) override;
    MediaStreamPtr createLocalMediaStream(const QString& label) override;
    PeerConnectionPtr createPeerConnection(const RtcConfiguration& configuration) override;
    void setSpeakerphoneOn(bool on) override { speakerphoneOn_ = on; }
    bool isSpeakerphoneOn() const { return speakerphoneOn_; }

    // The user:password@host:port form webrtcbin takes a TURN server in ("turn://" or "turns://"), the user
    // name and password percent-encoded; empty for a URL that is no TURN URL.
    static QString turnServerUri(const QString& url, const QString& username, const QString& credential);
    // The error a capture device's failure is reported as: "AbortError" when the microphone's sound server
    // could not be reached, "NotAllowedError" when access was refused, "NotFoundError" when the device is not
    // there, else "NotReadableError"; the message starts with the device ("camera", "microphone", "screen"). `resourceCode` is GStreamer's resource error code, -1 for an
    // error of another kind; `debug` its details.
    static WebRtcError captureError(const QString& device, int resourceCode, const QString& message, const QString& debug);
    // Why the screen cannot be captured under the Qt platform `platformName` ("xcb", "wayland", "offscreen"), with
    // or without an X11 display to read; empty where it can.
    static QString displayCaptureUnavailableReason(const QString& platformName, bool hasX11Display);
    // "stun://host:port" of a "stun:host:port" URL; empty for another URL.
    static QString stunServerUri(const QString& url);

private:
    MediaStreamPtr capture(const nlohmann::json& constraints, bool display);

    QString unavailableReason_;
    bool speakerphoneOn_ = false;
};

} // namespace zv::platform::webrtc
