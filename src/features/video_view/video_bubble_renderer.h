#pragma once

#include "core/theme/app_theme.h"
#include "features/video_view/video_playback.h"

#include <QRectF>
#include <QSizeF>
#include <QString>

class QPainter;

namespace zv {

// The parts of a video message's view that answer a tap.
enum class VideoControl {
    none,
    // The circular play button in the middle.
    play,
    // The frames of an initialised player: a tap shows or hides the controls bar.
    frame,
    mute,
    fullscreen,
    share,
    download,
    // "Chi tiết lỗi": only a tooltip with the failure text.
    failureDetails,
    // "Tải về máy để xem" on the error panel.
    failureDownload,
    // The controls bar: its play/pause icon, its seek bar and its full-screen icon.
    barPlayPause,
    seek,
    barFullscreen,
};

struct VideoHit
{
    VideoControl control = VideoControl::none;
    // In the coordinates of the rect the view was painted into.
    QRectF region;
    QString toolTip;
    // For `seek`: where on the bar (0..1) the point lies.
    double seekValue = 0;
};

// Paints a video message's view from its snapshot and hit-tests it, the same for the bubble widget and for a row
// of the painted conversation: the frame (or the placeholder with the title and size), the loading veil, the play
// button, the error panel, the corner buttons and, under the frame, the controls bar.
class VideoBubbleRenderer
{
public:
    static constexpr qreal kControlsBarHeight = 44;
    static constexpr qreal kCornerButton = 28;
    static constexpr qreal kPlayButton = 56;
    static constexpr qreal kRadius = 12;

    // The view's size when `available` px wide at most: the frame's width (240 to 340), its height from the
    // aspect ratio, plus the controls bar while it shows.
    static QSizeF sizeFor(const VideoViewSnapshot& snapshot, qreal available);
    // The frame's box inside a view of `size`.
    static QRectF frameRect(const VideoViewSnapshot& snapshot, const QSizeF& size);

    static void paint(QPainter& painter, const QRectF& rect, const VideoViewSnapshot& snapshot, const AppThemeData& theme);
    static VideoHit hitTest(const QRectF& rect, const VideoViewSnapshot& snapshot, const QPointF& point);
};

} // namespace zv
