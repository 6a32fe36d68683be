#pragma once

#include "platform/webrtc/webrtc_engine.h"

#include <QImage>
#include <QObject>

namespace zv {

// What a call screen draws for one side of the call: the latest frame of the first video track of the stream
// it is pointed at. A screen paints frame() whenever frameChanged() fires; without a frame (no stream, no video
// track, the camera off) it shows its placeholder. UI thread only.
class VideoRenderer : public QObject
{
    Q_OBJECT

public:
    explicit VideoRenderer(QObject* parent = nullptr);
    ~VideoRenderer() override;

    // Readies the renderer for streams; idempotent.
    void initialize();
    // Lets go of the stream; a later initialize() makes it usable again.
    void dispose();
    bool isInitialized() const { return initialized_; }

    // Points the renderer at a stream (null: at nothing). The frame is cleared until the stream's video
    // sends one.
    void setSrcObject(platform::webrtc::MediaStreamPtr stream);
    const platform::webrtc::MediaStreamPtr& srcObject() const { return stream_; }
    // Re-reads the stream's tracks: call when a track was added to the stream it shows.
    void refresh();

    // The latest frame; null when there is none to show.
    const QImage& frame() const { return frame_; }
    bool hasFrame() const { return !frame_.isNull(); }
    // Whether the shown track is enabled; a disabled camera shows the placeholder.
    bool isVideoEnabled() const;

signals:
    void frameChanged();

private:
    void detach();
    void receive(const QImage& frame);

    bool initialized_ = false;
    platform::webrtc::MediaStreamPtr stream_;
    platform::webrtc::MediaStreamTrackPtr track_;
    int sinkKey_ = -1;
    QImage frame_;
};

} // namespace zv
