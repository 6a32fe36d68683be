#include "host/services/registrations.h"
#include "platform/webrtc/lazy_webrtc_engine.h"

namespace zv::host {

// The engine of voice and video calls (GStreamer's webrtcbin, loaded from its plugin when a call first
// captures or connects).
void registerWebRtc(const Registrar& registrar)
{
    registrar.provide(std::make_shared<platform::webrtc::LazyWebRtcEngine>());
}

} // namespace zv::host
