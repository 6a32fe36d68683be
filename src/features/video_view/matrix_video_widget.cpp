#include "features/video_view/matrix_video_widget.h"

#include "features/video_view/video_bubble_renderer.h"
#include "features/video_view/video_playback.h"
#include "features/video_view/video_view_actions.h"
#include "features/video_view/video_view_rules.h"
#include "shared/widgets/widget_theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

using namespace Qt::StringLiterals;

namespace zv {

MatrixVideoWidget::MatrixVideoWidget(std::shared_ptr<VideoViewServices> services, QString roomId,
                                     TimelineMessage message, QWidget* parent)
    : QWidget(parent), services_(std::move(services))
{
    setObjectName(u"matrixVideoWidget"_s);
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    playback_ = new VideoPlayback(services_, std::move(roomId), std::move(message), this);
    connect(playback_, &VideoPlayback::changed, this, qOverload<>(&QWidget::update));
    connect(playback_, &VideoPlayback::shapeChanged, this, &QWidget::updateGeometry);
}

MatrixVideoWidget::~MatrixVideoWidget() = default;

QSize MatrixVideoWidget::sizeHint() const
{
    return VideoBubbleRenderer::sizeFor(playback_->snapshot(), VideoViewRules::kMaxFrameWidth).toSize();
}

int MatrixVideoWidget::heightForWidth(int width) const
{
    return int(VideoBubbleRenderer::sizeFor(playback_->snapshot(), width).height());
}

QRectF MatrixVideoWidget::viewRect() const
{
    const QSizeF size = VideoBubbleRenderer::sizeFor(playback_->snapshot(), width());
    return QRectF(QPointF(0, 0), size);
}

void MatrixVideoWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    VideoBubbleRenderer::paint(painter, viewRect(), playback_->snapshot(), WidgetTheme::of(this));
}

void MatrixVideoWidget::mouseMoveEvent(QMouseEvent* event)
{
    const VideoHit hit = VideoBubbleRenderer::hitTest(viewRect(), playback_->snapshot(), event->position());
    setCursor(hit.control == VideoControl::none || hit.control == VideoControl::failureDetails ? Qt::ArrowCursor
                                                                                              : Qt::PointingHandCursor);
    if (hit.toolTip.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(event->globalPosition().toPoint(), hit.toolTip, this, hit.region.toRect());
}

void MatrixVideoWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const VideoHit hit = VideoBubbleRenderer::hitTest(viewRect(), playback_->snapshot(), event->position());
    VideoViewActions::activate(*playback_, hit, this, services_);
}

} // namespace zv
