#include "shared/video/video_renderer_view.h"

#include <QPainter>
#include <QPainterPath>

namespace zv {

VideoRendererView::VideoRendererView(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

VideoRendererView::~VideoRendererView()
{
    disconnect(frameConnection_);
}

void VideoRendererView::setRenderer(VideoRenderer* renderer)
{
    if (renderer == renderer_)
        return;
    disconnect(frameConnection_);
    renderer_ = renderer;
    if (renderer_)
        frameConnection_ = connect(renderer_, &VideoRenderer::frameChanged, this, &VideoRendererView::onFrame);
    onFrame();
}

void VideoRendererView::setObjectFit(ObjectFit fit)
{
    fit_ = fit;
    update();
}

void VideoRendererView::setMirror(bool mirror)
{
    mirror_ = mirror;
    update();
}

void VideoRendererView::setCornerRadius(qreal radius)
{
    cornerRadius_ = radius;
    update();
}

void VideoRendererView::setBackground(const QColor& colour)
{
    background_ = colour;
    update();
}

void VideoRendererView::setPlaceholder(QWidget* placeholder)
{
    if (placeholder_ && placeholder_ != placeholder)
        placeholder_->deleteLater();
    placeholder_ = placeholder;
    if (placeholder_) {
        placeholder_->setParent(this);
        placeholder_->setGeometry(rect());
    }
    updatePlaceholder();
}

bool VideoRendererView::showsPicture() const
{
    return renderer_ && renderer_->hasFrame() && renderer_->isVideoEnabled();
}

void VideoRendererView::onFrame()
{
    updatePlaceholder();
    update();
}

void VideoRendererView::updatePlaceholder()
{
    if (!placeholder_)
        return;
    const bool hidden = showsPicture();
    if (placeholder_->isHidden() != hidden)
        placeholder_->setVisible(!hidden);
}

void VideoRendererView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (placeholder_)
        placeholder_->setGeometry(rect());
}

void VideoRendererView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (cornerRadius_ > 0) {
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), cornerRadius_, cornerRadius_);
        painter.setClipPath(clip);
    }
    painter.fillRect(rect(), background_);
    if (!showsPicture())
        return;
    const QImage& frame = renderer_->frame();
    QSizeF size = QSizeF(frame.size());
    size.scale(QSizeF(this->size()), fit_ == ObjectFit::cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
    QRectF target(QPointF(0, 0), size);
    target.moveCenter(QRectF(rect()).center());
    if (mirror_) {
        painter.translate(width(), 0);
        painter.scale(-1, 1);
    }
    painter.drawImage(target, frame);
}

} // namespace zv
