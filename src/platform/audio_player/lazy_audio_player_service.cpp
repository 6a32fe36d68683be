#include "platform/audio_player/lazy_audio_player_service.h"

#include <QtGlobal>

namespace zv::platform {

namespace {
// Qt Multimedia picks its backend once, when it is first used: the GStreamer one is the one built with the
// codecs and outputs of this platform, unless the user chose another.
void preferGStreamerBackend()
{
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "gstreamer");
}
} // namespace

LazyAudioPlayerService::LazyAudioPlayerService(QString pluginFile)
    : plugin_(std::move(pluginFile), AudioPlayerService::kInterfaceId)
{
    plugin_.setBeforeLoad(&preferGStreamerBackend);
}

bool LazyAudioPlayerService::isAvailable() const
{
    return plugin_.isAvailable();
}

QString LazyAudioPlayerService::unavailableReason() const
{
    return plugin_.unavailableReason();
}

std::unique_ptr<AudioPlayback> LazyAudioPlayerService::create(AudioPlaybackCallbacks callbacks)
{
    auto* loaded = static_cast<AudioPlayerService*>(plugin_.service());
    if (!loaded)
        return nullptr;
    return loaded->create(std::move(callbacks));
}

bool LazyAudioPlayerService::hasOutputDevice()
{
    auto* loaded = static_cast<AudioPlayerService*>(plugin_.service());
    return loaded && loaded->hasOutputDevice();
}

} // namespace zv::platform
