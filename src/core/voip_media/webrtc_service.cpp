#include "core/voip/webrtc_service.h"

#include "core/voip_media/engine_webrtc_service.h"

using namespace Qt::StringLiterals;

namespace zv {

namespace {
WebRTCService* replacement = nullptr;

const std::pair<PeerConnectionState, const char*> kStateNames[] = {
    {PeerConnectionState::newState, "new"},
    {PeerConnectionState::connecting, "connecting"},
    {PeerConnectionState::connected, "connected"},
    {PeerConnectionState::disconnected, "disconnected"},
    {PeerConnectionState::failed, "failed"},
    {PeerConnectionState::closed, "closed"},
};
} // namespace

QString toString(PeerConnectionState state)
{
    for (const auto& [value, name] : kStateNames)
        if (value == state)
            return QString::fromLatin1(name);
    return {};
}

std::optional<PeerConnectionState> peerConnectionStateFromString(const QString& name)
{
    for (const auto& [value, text] : kStateNames)
        if (name == QLatin1String(text))
            return value;
    return std::nullopt;
}

WebRTCService& WebRTCService::instance()
{
    if (replacement)
        return *replacement;
    // Made on first use and never freed: the media session outlives every call manager.
    static auto* service = new EngineWebRTCService(EngineWebRTCService::Dependencies {});
    return *service;
}

void WebRTCService::setInstanceForTesting(WebRTCService* service)
{
    replacement = service;
}

} // namespace zv
