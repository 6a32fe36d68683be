#pragma once

#include "platform/services/engine_plugin.h"
#include "platform/webrtc/webrtc_engine.h"

namespace zv::platform::webrtc {

// The WebRTC engine the host registers. GStreamer and webrtcbin (GstWebRtcEngine) live in the plugin
// libzv_engine_webrtc.so, which this proxy loads on the first capture or connection, so that a session that
// never calls maps no media engine. Unavailable, with the reason, when the plugin is missing, does not load or
// finds a GStreamer element missing; its operations then fail with a "NotSupportedError" naming that reason.
class LazyWebRtcEngine final : public WebRtcEngine
{
public:
    static constexpr const char* kPluginFile = "libzv_engine_webrtc.so";

    // `pluginFile` is looked for as EnginePlugin says; tests name a missing one.
    explicit LazyWebRtcEngine(QString pluginFile = QString::fromLatin1(kPluginFile));

    bool isAvailable() const override;
    QString unavailableReason() const override;

    QFuture<MediaStreamPtr> getUserMedia(const nlohmann::json& constraints) override;
    QFuture<MediaStreamPtr> getDisplayMedia(const nlohmann::json& constraints) override;
    MediaStreamPtr createLocalMediaStream(const QString& label) override;
    PeerConnectionPtr createPeerConnection(const RtcConfiguration& configuration) override;
    void setSpeakerphoneOn(bool on) override;

    bool isEngineLoaded() const { return plugin_.isLoaded(); }

private:
    // The loaded, available engine; throws WebRtcError "NotSupportedError" otherwise.
    WebRtcEngine& engine() const;

    mutable EnginePlugin plugin_;
};

} // namespace zv::platform::webrtc
