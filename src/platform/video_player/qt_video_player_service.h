#pragma once

#include "platform/video_player/video_player_service.h"

namespace zv::platform {

// The player over Qt Multimedia: a QMediaPlayer reading the bytes from a QBuffer, its frames delivered to a
// QVideoSink and its sound to the default output. Made only inside the plugin libzv_engine_video_player.so; the
// rest of the program reaches it through LazyVideoPlayerService.
class QtVideoPlayerService final : public VideoPlayerService
{
public:
    QtVideoPlayerService();

    bool isAvailable() const override;
    QString unavailableReason() const override;

    std::unique_ptr<VideoPlayer> open(QByteArray bytes, const QString& fileName, QString* error) override;

private:
    QString missing_;
};

} // namespace zv::platform
