#pragma once

#include "core/voip/webrtc_service.h"
#include "core/voip_media/turn_credentials_service.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <vector>

namespace zv {

// WebRTCService on the platform's WebRTC engine (the host's "webrtc" service, loaded on the first call).
// Each call's work remembers the session generation and its connection and stops with CallEndedError when
// either moved on; handlers of a replaced connection are dropped.
class EngineWebRTCService final : public WebRTCService
{
public:
    struct Dependencies
    {
        // The engine; null: the host's "webrtc" service (PlatformServiceMissing with the reason when it is
        // unavailable).
        std::function<platform::webrtc::WebRtcEngine&()> engine;
        // The ICE configuration map of a new connection; null: buildIceConfiguration().
        std::function<QCoro::Task<nlohmann::json>()> iceConfiguration;
        // Where TURN credentials come from; null: TurnCredentialsService::instance().
        TurnCredentialsService* turnCredentials = nullptr;
    };

    explicit EngineWebRTCService(Dependencies dependencies);
    ~EngineWebRTCService() override;

    QCoro::Task<void> initialize() override;
    QCoro::Task<void> dispose() override;

    QCoro::Task<SessionDescription> createOffer(bool video) override;
    QCoro::Task<SessionDescription> createAnswer(SessionDescription offer, bool video) override;
    QCoro::Task<void> setRemoteDescription(SessionDescription description) override;
    QCoro::Task<std::optional<SessionDescription>> answerRenegotiation(SessionDescription offer, bool video) override;
    QCoro::Task<void> addIceCandidate(IceCandidate candidate) override;
    QCoro::Task<std::optional<SessionDescription>> restartIce() override;
    QCoro::Task<void> hangUp() override;

    // `description` with `candidates` written into it as "a=candidate" lines, each at the end of the media section
    // its line index names (candidates without a usable index, or already there, are left out). A peer can start its
    // connectivity checks as soon as it applies the description, rather than when the candidates event arrives,
    // which the homeserver orders behind the description and every event sent into the room meanwhile.
    static SessionDescription withCandidates(SessionDescription description, const std::vector<IceCandidate>& candidates);

    void toggleMute() override;
    void toggleVideo() override;
    QCoro::Task<void> toggleSpeaker() override;
    QCoro::Task<void> applyAudioRouting(std::optional<bool> speakerOn = std::nullopt) override;
    QCoro::Task<void> switchCamera() override;
    QCoro::Task<void> startScreenShare() override;
    QCoro::Task<void> stopScreenShare() override;

    VideoRenderer& localRenderer() override { return localRenderer_; }
    VideoRenderer& remoteRenderer() override { return remoteRenderer_; }

    // {"iceServers": [...], "sdpSemantics": "unified-plan", "iceCandidatePoolSize": 10}: the built-in STUN
    // entries and, when there are credentials, their entry. Never fails.
    QCoro::Task<nlohmann::json> buildIceConfiguration();
    // The engine's configuration of an ICE configuration map ("iceTransportPolicy" "relay" keeps relay only).
    static platform::webrtc::RtcConfiguration rtcConfigurationFromMap(const nlohmann::json& map);

    // Read by tests and diagnostics.
    const MediaStreamPtr& localStream() const { return localStream_; }
    const MediaStreamPtr& remoteStream() const { return remoteStream_; }
    const platform::webrtc::PeerConnectionPtr& peerConnection() const { return peerConnection_; }
    const MediaStreamPtr& screenStream() const { return screenStream_; }
    int pendingRemoteCandidateCount() const { return static_cast<int>(pendingRemoteCandidates_.size()); }

private:
    platform::webrtc::WebRtcEngine& engine();
    QCoro::Task<platform::webrtc::PeerConnectionPtr> createPeerConnection(bool keepQueuedCandidates);
    void attachHandlers(const platform::webrtc::PeerConnectionPtr& connection);
    void onRemoteTrack(const platform::webrtc::MediaStreamTrackPtr& track, const std::vector<MediaStreamPtr>& streams);
    QCoro::Task<MediaStreamPtr> getUserMedia(bool video);
    QCoro::Task<MediaStreamPtr> captureOnce(nlohmann::json constraints);
    // Steps shared by an offer and an answer: connection, capture, routing, tracks, renderer.
    QCoro::Task<platform::webrtc::PeerConnectionPtr> prepareCall(int generation, bool video, bool answering);
    // `description` (just set as the local one) with the host candidates gathered for it written in, once they have
    // come or a short wait has passed: the peer can check them as soon as it applies the description.
    QCoro::Task<SessionDescription> withHostCandidates(int generation, platform::webrtc::PeerConnectionPtr connection,
        SessionDescription description);
    // The offer applied, queued candidates added, the answer made and set; staleness checked after each step.
    QCoro::Task<SessionDescription> answerOffer(int generation, platform::webrtc::PeerConnectionPtr connection,
        SessionDescription offer, bool video);
    QCoro::Task<void> drainPendingIceCandidates();
    static void releaseStream(const MediaStreamPtr& stream);
    // Whether one of the connection's senders carries a video track (the one a shared screen replaces).
    static bool sendsVideo(const platform::webrtc::PeerConnection& connection);
    bool owns(const platform::webrtc::PeerConnectionPtr& connection) const { return connection && connection == peerConnection_; }
    // Throws CallEndedError when the generation moved or the connection is no longer the current one.
    void ensureCurrent(int generation, const platform::webrtc::PeerConnectionPtr& connection) const;
    void setSpeakerphone(bool on);
    static void diag(const QString& code, const QString& text);

    Dependencies dependencies_;
    platform::webrtc::PeerConnectionPtr peerConnection_;
    MediaStreamPtr localStream_;
    MediaStreamPtr remoteStream_;
    MediaStreamPtr screenStream_;
    VideoRenderer localRenderer_;
    VideoRenderer remoteRenderer_;
    int sessionGeneration_ = 0;
    bool renderersInitialized_ = false;
    bool audioRouteTouched_ = false;
    bool remoteDescriptionSet_ = false;
    // The local candidates of the current connection so far, for the descriptions sent with them.
    std::vector<IceCandidate> gatheredCandidates_;
    // How long a description waits for its first host candidate.
    static constexpr int kHostCandidateWaitMs = 20;
    std::vector<IceCandidate> pendingRemoteCandidates_;
};

} // namespace zv
