#pragma once

#include "core/matrix/rooms/room_service_clock.h"
#include "core/voip/call_signalling_channel.h"
#include "core/voip/webrtc_service.h"
#include "core/voip_media/video_renderer.h"

#include <QStringList>

#include <nlohmann/json.hpp>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <vector>

namespace zv::test {

// The room and users of the call tests.
inline const QString kRoom = QStringLiteral("!dm:example.org");
inline const QString kMe = QStringLiteral("@me:example.org");
inline const QString kPeer = QStringLiteral("@peer:example.org");
inline const QString kThird = QStringLiteral("@third:example.org");

// The media engine's side of a call, answering at once; failures and ICE restart offers are set per test.
class FakeWebRTCService final : public WebRTCService
{
public:
    QCoro::Task<void> initialize() override
    {
        ++initializeCalls;
        if (failInitialize)
            throw std::runtime_error("NotAllowedError: microphone");
        co_return;
    }
    QCoro::Task<void> dispose() override
    {
        ++disposeCalls;
        co_return;
    }
    QCoro::Task<SessionDescription> createOffer(bool video) override
    {
        if (clock && offerDelay.count() > 0)
            co_await ClockDelay{*clock, offerDelay};
        if (failOffer)
            throw std::runtime_error(failOffer->toStdString());
        offers.push_back(video);
        co_return SessionDescription{QStringLiteral("offer"), offerSdp(video)};
    }
    QCoro::Task<SessionDescription> createAnswer(SessionDescription offer, bool video) override
    {
        if (failAnswer)
            throw std::runtime_error("NotReadableError: camera");
        answered.push_back(offer);
        answeredVideo.push_back(video);
        co_return SessionDescription{QStringLiteral("answer"), QStringLiteral("v=0\r\nanswer\r\n")};
    }
    QCoro::Task<void> setRemoteDescription(SessionDescription description) override
    {
        if (failRemoteDescription)
            throw std::runtime_error("InvalidStateError: bad answer");
        remoteDescriptions.push_back(description);
        co_return;
    }
    QCoro::Task<std::optional<SessionDescription>> answerRenegotiation(SessionDescription, bool) override
    {
        co_return std::nullopt;
    }
    QCoro::Task<void> addIceCandidate(IceCandidate candidate) override
    {
        remoteCandidates.push_back(candidate.candidate.value_or(QString()));
        co_return;
    }
    QCoro::Task<std::optional<SessionDescription>> restartIce() override
    {
        ++restartCalls;
        co_return restartOffer;
    }
    QCoro::Task<void> hangUp() override
    {
        ++hangUpCalls;
        co_return;
    }
    void toggleMute() override { isAudioEnabled = !isAudioEnabled; }
    void toggleVideo() override { isVideoEnabled = !isVideoEnabled; }
    QCoro::Task<void> toggleSpeaker() override
    {
        isSpeakerOn = !isSpeakerOn;
        co_return;
    }
    QCoro::Task<void> applyAudioRouting(std::optional<bool> speakerOn) override
    {
        if (speakerOn)
            isSpeakerOn = *speakerOn;
        co_return;
    }
    QCoro::Task<void> switchCamera() override { co_return; }
    QCoro::Task<void> startScreenShare() override
    {
        isScreenSharing = true;
        co_return;
    }
    QCoro::Task<void> stopScreenShare() override
    {
        isScreenSharing = false;
        co_return;
    }
    VideoRenderer& localRenderer() override { return local; }
    VideoRenderer& remoteRenderer() override { return remote; }

    // A local candidate of the engine.
    void gather(const QString& text) { onIceCandidate(IceCandidate{text, QStringLiteral("0"), 0}); }
    void reportConnection(PeerConnectionState state) { onConnectionStateChange(state); }

    static QString offerSdp(bool video)
    {
        QString sdp = QStringLiteral("v=0\r\nm=audio 9 UDP/TLS/RTP/SAVPF 111\r\n");
        if (video)
            sdp += QStringLiteral("m=video 9 UDP/TLS/RTP/SAVPF 96\r\n");
        return sdp;
    }

    // With a clock: the offer takes offerDelay on it.
    RoomServiceClock* clock = nullptr;
    std::chrono::milliseconds offerDelay{0};
    bool failInitialize = false;
    std::optional<QString> failOffer;
    bool failAnswer = false;
    bool failRemoteDescription = false;
    std::optional<SessionDescription> restartOffer;
    int initializeCalls = 0;
    int disposeCalls = 0;
    int restartCalls = 0;
    int hangUpCalls = 0;
    std::vector<bool> offers;
    std::vector<SessionDescription> answered;
    std::vector<bool> answeredVideo;
    std::vector<SessionDescription> remoteDescriptions;
    QStringList remoteCandidates;
    VideoRenderer local;
    VideoRenderer remote;
};

// The account's side for signalling tests that need events a homeserver will not produce on demand (old
// invites, odd contents, duplicates): sends are recorded, and events are handed in as either feed brings them.
class FakeCallChannel final : public CallSignallingChannel
{
public:
    struct Sent
    {
        QString roomId;
        QString type;
        nlohmann::json content;
    };

    FakeCallChannel(RoomServiceClock& clock, QString user, QString device)
        : clock_(clock), user_(std::move(user)), device_(std::move(device))
    {
    }

    QString userId() const override { return user_; }
    QString deviceId() const override { return device_; }
    bool hasRoom(const QString& roomId) const override { return rooms.contains(roomId); }
    std::optional<CallPeerProfile> member(const QString& roomId, const QString& userId) const override
    {
        if (!rooms.contains(roomId))
            return std::nullopt;
        if (userId == QStringLiteral("@peer:example.org"))
            return CallPeerProfile{QStringLiteral("Peer Person"), QStringLiteral("mxc://example.org/peer")};
        return CallPeerProfile{userId, {}};
    }
    QCoro::Task<void> sendRoomEvent(QString roomId, QString type, nlohmann::ordered_json content) override
    {
        if (sendDelay.count() > 0)
            co_await ClockDelay{clock_, sendDelay};
        if (failSendsOf.contains(type))
            throw std::runtime_error("M_FORBIDDEN: send refused");
        sent.push_back(Sent{roomId, type, nlohmann::json::parse(content.dump())});
    }

    // An event of another user (or of this account's other device) through the timeline feed.
    void deliver(const QString& roomId, const nlohmann::json& event) { emit timelineEvent(roomId, event); }
    void deliverBySync(const QString& roomId, const nlohmann::json& event)
    {
        nlohmann::json response;
        response["rooms"]["join"][roomId.toStdString()]["timeline"]["events"] = nlohmann::json::array({event});
        emit syncResponse(response);
    }

    std::vector<Sent> sentOf(const QString& type) const
    {
        std::vector<Sent> found;
        for (const Sent& s : sent) {
            if (s.type == type)
                found.push_back(s);
        }
        return found;
    }

    QStringList rooms{QStringLiteral("!dm:example.org")};
    QStringList failSendsOf;
    std::chrono::milliseconds sendDelay{0};
    std::vector<Sent> sent;

private:
    RoomServiceClock& clock_;
    QString user_;
    QString device_;
};

} // namespace zv::test
