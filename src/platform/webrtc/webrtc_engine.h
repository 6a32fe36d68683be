#pragma once

#include "platform/services/platform_service.h"
#include "platform/webrtc/webrtc_types.h"

#include <nlohmann/json.hpp>

#include <QFuture>
#include <QImage>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace zv::platform::webrtc {

// One audio or video track: local capture (camera, microphone, screen) or a remote track of a connection.
// Every method runs on the UI thread; frames and events reach it there.
class MediaStreamTrack
{
public:
    virtual ~MediaStreamTrack() = default;

    virtual QString id() const = 0;
    // "audio" or "video".
    virtual QString kind() const = 0;
    virtual bool enabled() const = 0;
    // A disabled audio track sends or plays silence, a disabled video track black frames.
    virtual void setEnabled(bool enabled) = 0;
    // Releases the device or the decoder; a stopped track stays stopped.
    virtual void stop() = 0;
    virtual bool isStopped() const = 0;
    // Playback volume of a remote audio track, 0 to 1 (10 at most); local tracks ignore it.
    virtual void setVolume(double volume) = 0;
    // Moves a camera track to the next camera of the machine. Throws WebRtcError when there is none or the
    // track is no camera.
    virtual void switchCamera() = 0;
    // Peak of the latest audio a remote audio track played, 0 (silence) to 1; 0 for other tracks.
    virtual double audioLevel() const { return 0.0; }

    // Frames of a video track, upright, delivered on the UI thread until removed. Returns the sink's key.
    virtual int addFrameSink(std::function<void(const QImage&)> sink) = 0;
    virtual void removeFrameSink(int key) = 0;
};

using MediaStreamTrackPtr = std::shared_ptr<MediaStreamTrack>;

// A group of tracks with an id.
class MediaStream
{
public:
    virtual ~MediaStream() = default;

    virtual QString id() const = 0;
    virtual std::vector<MediaStreamTrackPtr> tracks() const = 0;
    virtual void addTrack(MediaStreamTrackPtr track) = 0;
    // Drops the stream's hold on its tracks; it does not stop them.
    virtual void dispose() = 0;

    std::vector<MediaStreamTrackPtr> tracksOfKind(const QString& kind) const
    {
        std::vector<MediaStreamTrackPtr> found;
        for (const auto& track : tracks())
            if (track && track->kind() == kind)
                found.push_back(track);
        return found;
    }
    std::vector<MediaStreamTrackPtr> audioTracks() const { return tracksOfKind(QStringLiteral("audio")); }
    std::vector<MediaStreamTrackPtr> videoTracks() const { return tracksOfKind(QStringLiteral("video")); }
};

using MediaStreamPtr = std::shared_ptr<MediaStream>;

// What a connection sends on one media line; its track can be replaced without renegotiation.
class RtpSender
{
public:
    virtual ~RtpSender() = default;

    virtual MediaStreamTrackPtr track() const = 0;
    // Throws WebRtcError when the new track is of another kind or the connection is closed.
    virtual void replaceTrack(MediaStreamTrackPtr track) = 0;
};

using RtpSenderPtr = std::shared_ptr<RtpSender>;

// One peer connection in the unified-plan dialect. Its handlers are called on the UI thread, never from inside
// one of its own methods.
class PeerConnection
{
public:
    struct Handlers
    {
        std::function<void(const IceCandidate&)> iceCandidate;
        // "new", "checking", "connected", "completed", "failed", "disconnected", "closed".
        std::function<void(const QString&)> iceConnectionState;
        // "new", "connecting", "connected", "disconnected", "failed", "closed".
        std::function<void(const QString&)> connectionState;
        // A remote track and the remote streams the description names for it (possibly none).
        std::function<void(const MediaStreamTrackPtr&, const std::vector<MediaStreamPtr>&)> track;
    };

    virtual ~PeerConnection() = default;

    virtual void setHandlers(Handlers handlers) = 0;
    virtual RtpSenderPtr addTrack(MediaStreamTrackPtr track, MediaStreamPtr stream) = 0;
    virtual std::vector<RtpSenderPtr> senders() const = 0;

    // Options: "offerToReceiveAudio", "offerToReceiveVideo", "iceRestart" (booleans).
    virtual QFuture<SessionDescription> createOffer(const nlohmann::json& options) = 0;
    virtual QFuture<SessionDescription> createAnswer(const nlohmann::json& options) = 0;
    virtual QFuture<void> setLocalDescription(const SessionDescription& description) = 0;
    virtual QFuture<void> setRemoteDescription(const SessionDescription& description) = 0;
    virtual QFuture<void> addIceCandidate(const IceCandidate& candidate) = 0;
    // Ends the connection; handlers are no longer called.
    virtual void close() = 0;
};

using PeerConnectionPtr = std::shared_ptr<PeerConnection>;

// The WebRTC engine: capture by constraint maps, display capture, peer connections, and the audio output
// switch. Capture failures are WebRtcError named "NotFoundError" (no such device), "NotAllowedError"
// (access refused), "NotReadableError" (the device is busy or broken) or "AbortError" (the sound server the
// microphone is reached through is not there), the message naming the "camera" or the "microphone".
class WebRtcEngine : public PlatformService
{
public:
    static constexpr const char* kInterfaceId = "zv.webrtc/1";
    const char* interfaceId() const override { return kInterfaceId; }

    // Constraints: {"audio": false | true | {..}, "video": false | true | {"facingMode": .., ..}}.
    virtual QFuture<MediaStreamPtr> getUserMedia(const nlohmann::json& constraints) = 0;
    // The screen, as {"video": {"cursor": ..}, "audio": ..} asks.
    virtual QFuture<MediaStreamPtr> getDisplayMedia(const nlohmann::json& constraints) = 0;
    // An empty stream with the given id, to collect remote tracks.
    virtual MediaStreamPtr createLocalMediaStream(const QString& label) = 0;
    virtual PeerConnectionPtr createPeerConnection(const RtcConfiguration& configuration) = 0;
    // Loudspeaker or earpiece; a desktop has one output, so this only records the choice.
    virtual void setSpeakerphoneOn(bool on) = 0;
};

} // namespace zv::platform::webrtc
