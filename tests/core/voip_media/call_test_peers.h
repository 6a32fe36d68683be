#pragma once

#include "core/voip_media/engine_webrtc_service.h"
#include "platform/webrtc/gst_webrtc_engine.h"

#include "tests/support/run_task.h"
#include "tests/support/wait_until.h"

#include <QColor>
#include <QPromise>

namespace zv::test {

// The process's one GStreamer engine.
inline platform::webrtc::GstWebRtcEngine& gstEngine()
{
    static platform::webrtc::GstWebRtcEngine engine;
    return engine;
}

// The GStreamer engine capturing one side's test sources: its videotestsrc pattern and its tone; without `camera`,
// a machine without one (a capture that asks for video fails as the engine's does).
class TestSourceEngine final : public platform::webrtc::WebRtcEngine
{
public:
    explicit TestSourceEngine(QString sources, bool camera = true) : sources_(std::move(sources)), camera_(camera) {}

    QFuture<platform::webrtc::MediaStreamPtr> getUserMedia(const nlohmann::json& constraints) override
    {
        const nlohmann::json video = constraints.value("video", nlohmann::json(false));
        if (!camera_ && !(video.is_boolean() && !video.get<bool>())) {
            QPromise<platform::webrtc::MediaStreamPtr> failed;
            failed.start();
            failed.setException(std::make_exception_ptr(
                platform::webrtc::WebRtcError(QStringLiteral("NotFoundError"), QStringLiteral("camera: no camera found"))));
            failed.finish();
            return failed.future();
        }
        qputenv("ZV_WEBRTC_TEST_SOURCES", sources_.toUtf8());
        return gstEngine().getUserMedia(constraints);
    }
    QFuture<platform::webrtc::MediaStreamPtr> getDisplayMedia(const nlohmann::json& constraints) override
    {
        qputenv("ZV_WEBRTC_TEST_SOURCES", sources_.toUtf8());
        return gstEngine().getDisplayMedia(constraints);
    }
    platform::webrtc::MediaStreamPtr createLocalMediaStream(const QString& label) override
    {
        return gstEngine().createLocalMediaStream(label);
    }
    platform::webrtc::PeerConnectionPtr createPeerConnection(const platform::webrtc::RtcConfiguration& configuration) override
    {
        qputenv("ZV_WEBRTC_TEST_SOURCES", sources_.toUtf8());
        return gstEngine().createPeerConnection(configuration);
    }
    void setSpeakerphoneOn(bool on) override { gstEngine().setSpeakerphoneOn(on); }

private:
    QString sources_;
    bool camera_;
};

// One side of a call: a media session on its own test sources (and camera, unless told otherwise), with a fixed
// ICE configuration.
struct CallPeer
{
    CallPeer(QString sources, nlohmann::json iceConfiguration, bool camera = true)
        : engine(std::move(sources), camera),
          service(EngineWebRTCService::Dependencies {
              .engine = [this]() -> platform::webrtc::WebRtcEngine& { return engine; },
              .iceConfiguration = [configuration = std::move(iceConfiguration)]() -> QCoro::Task<nlohmann::json> {
                  co_return configuration;
              },
              .turnCredentials = nullptr,
          })
    {
        service.onIceCandidate = [this](const IceCandidate& candidate) {
            candidates.push_back(candidate);
            if (peer)
                peer->service.addIceCandidate(candidate);
        };
        service.onConnectionStateChange = [this](PeerConnectionState state) { states.push_back(state); };
    }

    bool sees(const QColor& expected) const
    {
        const QImage& frame = const_cast<EngineWebRTCService&>(service).remoteRenderer().frame();
        if (frame.isNull())
            return false;
        const QColor centre = frame.pixelColor(frame.width() / 2, frame.height() / 2);
        return std::abs(centre.red() - expected.red()) < 40 && std::abs(centre.green() - expected.green()) < 40
            && std::abs(centre.blue() - expected.blue()) < 40;
    }

    double remoteAudioLevel() const
    {
        const auto& stream = service.remoteStream();
        if (!stream || stream->audioTracks().empty())
            return 0.0;
        return stream->audioTracks().front()->audioLevel();
    }

    bool relayCandidateSent() const
    {
        for (const auto& candidate : candidates)
            if (candidate.candidate.value_or(QString()).contains(u" typ relay"))
                return true;
        return false;
    }

    TestSourceEngine engine;
    EngineWebRTCService service;
    CallPeer* peer = nullptr;
    std::vector<IceCandidate> candidates;
    std::vector<PeerConnectionState> states;
};

// Offer, answer and the answer applied; candidates cross as they come (some before the answer is applied).
// Answers the offer.
inline SessionDescription callEachOther(CallPeer& caller, CallPeer& callee, bool video = true)
{
    caller.peer = &callee;
    callee.peer = &caller;
    const SessionDescription offer = runTask(caller.service.createOffer(video));
    const SessionDescription answer = runTask(callee.service.createAnswer(offer, video));
    runTask(caller.service.setRemoteDescription(answer));
    return offer;
}

// The port of the first media line of `kind` ("video"), -1 without one.
inline int mediaPort(const SessionDescription& description, const QString& kind)
{
    for (const QString& line : description.sdp.split(u'\n'))
        if (line.startsWith(QStringLiteral("m=") + kind + QLatin1Char(' ')))
            return line.section(u' ', 1, 1).toInt();
    return -1;
}

// Both sides see the other's colour and hear the other's tone.
inline ::testing::AssertionResult exchangeMedia(CallPeer& a, const QColor& aColour, CallPeer& b, const QColor& bColour)
{
    const bool media = waitUntil([&] {
        return a.sees(bColour) && b.sees(aColour) && a.remoteAudioLevel() > 0.05 && b.remoteAudioLevel() > 0.05;
    }, std::chrono::seconds(20));
    if (media)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "a sees b: " << a.sees(bColour) << ", b sees a: " << b.sees(aColour)
                                         << ", a hears " << a.remoteAudioLevel() << ", b hears " << b.remoteAudioLevel();
}

} // namespace zv::test
