#pragma once

#include "core/voip_media/video_renderer.h"
#include "platform/webrtc/webrtc_engine.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace zv {

using IceCandidate = platform::webrtc::IceCandidate;
using SessionDescription = platform::webrtc::SessionDescription;
using MediaStreamPtr = platform::webrtc::MediaStreamPtr;

// The states the connection callback reports, as the engine names them.
enum class PeerConnectionState { newState, connecting, connected, disconnected, failed, closed };

// "new", "connecting", "connected", "disconnected", "failed", "closed"; unknown names read as nothing.
QString toString(PeerConnectionState state);
std::optional<PeerConnectionState> peerConnectionStateFromString(const QString& name);

// Raised when a call's media work finds that the call it belonged to is over (a hang-up or a newer call came
// in between): the message is "Call ended".
class CallEndedError : public std::runtime_error
{
public:
    CallEndedError() : std::runtime_error("Call ended") {}
};

// The one media session of the process: a single peer connection at a time, the local camera and microphone
// stream, the stream that collects the remote tracks, an optional screen capture and the two renderers the
// call screens draw. It does no signalling of its own: the call signalling drives it with offers, answers,
// remote descriptions, candidates, renegotiation and hang-up, and receives every local candidate through
// onIceCandidate. The call manager binds the stream and connection callbacks and forwards the user's
// controls. Lives for the rest of the process once made; dispose() releases the call and the renderers.
//
// Every operation runs on the UI thread. Work of a call that a hang-up or a newer call overtakes fails with
// CallEndedError ("Call ended") and undoes what it had built.
class WebRTCService
{
public:
    virtual ~WebRTCService() = default;

    // The process-wide instance (the engine-backed service, made on first use).
    static WebRTCService& instance();
    // Replaces the instance instance() answers (null: the engine-backed one again). Tests only.
    static void setInstanceForTesting(WebRTCService* service);

    // -- lifecycle --
    // Completes when both renderers are initialised.
    virtual QCoro::Task<void> initialize() = 0;
    // Hangs up, disposes both renderers; a later initialize() readies them again.
    virtual QCoro::Task<void> dispose() = 0;

    // -- call set-up, driven by the signalling --
    // The local offer, already set as local description.
    virtual QCoro::Task<SessionDescription> createOffer(bool video) = 0;
    // The local answer to `offer`, already set as local description.
    virtual QCoro::Task<SessionDescription> createAnswer(SessionDescription offer, bool video) = 0;
    virtual QCoro::Task<void> setRemoteDescription(SessionDescription description) = 0;
    // The answer to a renegotiation offer on the current connection; none when it cannot be made.
    virtual QCoro::Task<std::optional<SessionDescription>> answerRenegotiation(SessionDescription offer, bool video) = 0;
    // Queued until the connection has a remote description; never fails.
    virtual QCoro::Task<void> addIceCandidate(IceCandidate candidate) = 0;
    // A new offer with ICE restart on the current connection; none when it cannot be made.
    virtual QCoro::Task<std::optional<SessionDescription>> restartIce() = 0;
    // Releases the connection and every stream; completes when all is released.
    virtual QCoro::Task<void> hangUp() = 0;

    // -- the user's controls --
    virtual void toggleMute() = 0;
    virtual void toggleVideo() = 0;
    virtual QCoro::Task<void> toggleSpeaker() = 0;
    // `speakerOn` none: the current choice.
    virtual QCoro::Task<void> applyAudioRouting(std::optional<bool> speakerOn = std::nullopt) = 0;
    virtual QCoro::Task<void> switchCamera() = 0;
    // Fails with the engine's error (no connection, capture refused).
    virtual QCoro::Task<void> startScreenShare() = 0;
    // Never fails.
    virtual QCoro::Task<void> stopScreenShare() = 0;

    // -- state the call manager and screens read --
    bool isVideoEnabled = true;
    bool isAudioEnabled = true;
    bool isSpeakerOn = true;
    bool isScreenSharing = false;

    // Shows the local stream, or the screen capture while sharing.
    virtual VideoRenderer& localRenderer() = 0;
    // Shows the remote stream.
    virtual VideoRenderer& remoteRenderer() = 0;

    // -- callbacks --
    // Set by the call manager: the local stream is in place.
    std::function<void(const MediaStreamPtr&)> onLocalStream;
    // Set by the call manager: the remote stream gained a track or was replaced.
    std::function<void(const MediaStreamPtr&)> onRemoteStream;
    // Set by the signalling before each call: every local candidate.
    std::function<void(const IceCandidate&)> onIceCandidate;
    // Set by the call manager: the connection's states.
    std::function<void(PeerConnectionState)> onConnectionStateChange;
};

} // namespace zv
