#include "core/voip_media/video_renderer.h"

namespace zv {

VideoRenderer::VideoRenderer(QObject* parent)
    : QObject(parent)
{
}

VideoRenderer::~VideoRenderer()
{
    detach();
}

void VideoRenderer::initialize()
{
    initialized_ = true;
}

void VideoRenderer::dispose()
{
    setSrcObject(nullptr);
    initialized_ = false;
}

void VideoRenderer::setSrcObject(platform::webrtc::MediaStreamPtr stream)
{
    if (stream == stream_ && stream) {
        refresh();
        return;
    }
    detach();
    stream_ = std::move(stream);
    frame_ = QImage();
    refresh();
    emit frameChanged();
}

void VideoRenderer::refresh()
{
    platform::webrtc::MediaStreamTrackPtr video;
    if (stream_) {
        const auto tracks = stream_->videoTracks();
        if (!tracks.empty())
            video = tracks.front();
    }
    if (video == track_)
        return;
    detach();
    track_ = video;
    if (track_)
        sinkKey_ = track_->addFrameSink([this](const QImage& frame) { receive(frame); });
}

bool VideoRenderer::isVideoEnabled() const
{
    return track_ && track_->enabled() && !track_->isStopped();
}

void VideoRenderer::detach()
{
    if (track_ && sinkKey_ >= 0)
        track_->removeFrameSink(sinkKey_);
    track_.reset();
    sinkKey_ = -1;
}

void VideoRenderer::receive(const QImage& frame)
{
    frame_ = frame;
    emit frameChanged();
}

} // namespace zv
