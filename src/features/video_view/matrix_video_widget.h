#pragma once

#include "core/matrix/rooms/timeline_message.h"

#include <QWidget>

#include <memory>

namespace zv {

class VideoPlayback;
class VideoViewServices;

// One video message as a widget: the placeholder with the file name and size until the first press of play,
// then the video with mute, full screen, share and download and, under it, the controls bar. Its width follows
// the room it is given (240 to 340 px) and its height the video's shape. Removing it releases its player. The
// painted conversation draws the same view from a VideoBubbleViews state instead of one widget per row.
class MatrixVideoWidget : public QWidget
{
    Q_OBJECT

public:
    MatrixVideoWidget(std::shared_ptr<VideoViewServices> services, QString roomId, TimelineMessage message,
                      QWidget* parent = nullptr);
    ~MatrixVideoWidget() override;

    VideoPlayback& playback() const { return *playback_; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QRectF viewRect() const;

    std::shared_ptr<VideoViewServices> services_;
    VideoPlayback* playback_ = nullptr;
};

} // namespace zv
