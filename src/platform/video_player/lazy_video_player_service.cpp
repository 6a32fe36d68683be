#include "platform/video_player/lazy_video_player_service.h"

namespace zv::platform {

LazyVideoPlayerService::LazyVideoPlayerService(QString pluginFile)
    : plugin_(std::move(pluginFile), VideoPlayerService::kInterfaceId)
{
    // Qt Multimedia picks its backend when its first object is made; this player is built for GStreamer, which
    // the system packages provide with the decoders the fixtures and the homeserver's videos need.
    plugin_.setBeforeLoad([] {
        if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
            qputenv("QT_MEDIA_BACKEND", "gstreamer");
    });
}

bool LazyVideoPlayerService::isAvailable() const
{
    return plugin_.isAvailable();
}

QString LazyVideoPlayerService::unavailableReason() const
{
    return plugin_.unavailableReason();
}

std::unique_ptr<VideoPlayer> LazyVideoPlayerService::open(QByteArray bytes, const QString& fileName, QString* error)
{
    auto* loaded = static_cast<VideoPlayerService*>(plugin_.service());
    if (!loaded) {
        if (error)
            *error = plugin_.unavailableReason();
        return nullptr;
    }
    return loaded->open(std::move(bytes), fileName, error);
}

} // namespace zv::platform
