#pragma once

#include "platform/services/engine_plugin.h"
#include "platform/video_player/video_player_service.h"

namespace zv::platform {

// The video player the host registers. The player (Qt Multimedia on its GStreamer backend) lives in the plugin
// libzv_engine_video_player.so, which this proxy loads with the first video played, so that a session that
// plays none maps neither Qt Multimedia nor GStreamer.
class LazyVideoPlayerService final : public VideoPlayerService
{
public:
    static constexpr const char* kPluginFile = "libzv_engine_video_player.so";

    // `pluginFile` is looked for as EnginePlugin says; tests name a missing one.
    explicit LazyVideoPlayerService(QString pluginFile = QString::fromLatin1(kPluginFile));

    bool isAvailable() const override;
    QString unavailableReason() const override;

    std::unique_ptr<VideoPlayer> open(QByteArray bytes, const QString& fileName, QString* error) override;

    bool isEngineLoaded() const { return plugin_.isLoaded(); }

private:
    EnginePlugin plugin_;
};

} // namespace zv::platform
