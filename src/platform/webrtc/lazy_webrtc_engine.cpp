#include "platform/webrtc/lazy_webrtc_engine.h"

#include <QPromise>

using namespace Qt::StringLiterals;

namespace zv::platform::webrtc {

namespace {
template <class T>
QFuture<T> failed(std::exception_ptr error)
{
    QPromise<T> promise;
    promise.start();
    promise.setException(error);
    promise.finish();
    return promise.future();
}
} // namespace

LazyWebRtcEngine::LazyWebRtcEngine(QString pluginFile)
    : plugin_(std::move(pluginFile), WebRtcEngine::kInterfaceId)
{
}

bool LazyWebRtcEngine::isAvailable() const
{
    return unavailableReason().isEmpty();
}

QString LazyWebRtcEngine::unavailableReason() const
{
    QString reason = plugin_.unavailableReason();
    if (reason.isEmpty() && plugin_.isLoaded())
        reason = plugin_.service()->unavailableReason();
    return reason;
}

WebRtcEngine& LazyWebRtcEngine::engine() const
{
    auto* loaded = static_cast<WebRtcEngine*>(plugin_.service());
    if (!loaded)
        throw WebRtcError(u"NotSupportedError"_s, plugin_.unavailableReason());
    if (!loaded->isAvailable())
        throw WebRtcError(u"NotSupportedError"_s, loaded->unavailableReason());
    return *loaded;
}

QFuture<MediaStreamPtr> LazyWebRtcEngine::getUserMedia(const nlohmann::json& constraints)
{
    try {
        return engine().getUserMedia(constraints);
    } catch (...) {
        return failed<MediaStreamPtr>(std::current_exception());
    }
}

QFuture<MediaStreamPtr> LazyWebRtcEngine::getDisplayMedia(const nlohmann::json& constraints)
{
    try {
        return engine().getDisplayMedia(constraints);
    } catch (...) {
        return failed<MediaStreamPtr>(std::current_exception());
    }
}

MediaStreamPtr LazyWebRtcEngine::createLocalMediaStream(const QString& label)
{
    return engine().createLocalMediaStream(label);
}

PeerConnectionPtr LazyWebRtcEngine::createPeerConnection(const RtcConfiguration& configuration)
{
    return engine().createPeerConnection(configuration);
}

void LazyWebRtcEngine::setSpeakerphoneOn(bool on)
{
    engine().setSpeakerphoneOn(on);
}

} // namespace zv::platform::webrtc
