#include "features/sample_media/sample_picture_view.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimerEvent>

namespace zv {

SamplePictureView::SamplePictureView(const QUrl& url, Fit fit, const SamplePictureLoader& loader,
                                     QColor spinnerColor, QWidget* parent)
    : QWidget(parent)
    , url_(url)
    , fit_(fit)
    , spinnerColor_(spinnerColor)
{
    timer_ = startTimer(16);
    if (loader)
        load(loader);
}

QCoro::Task<void> SamplePictureView::load(SamplePictureLoader loader)
{
    QPointer<SamplePictureView> self(this);
    const QUrl url = url_;
    auto pending = loader(url);
    auto image = co_await std::move(pending);
    if (!self || !image)
        co_return;
    image_ = std::move(image);
    killTimer(timer_);
    timer_ = 0;
    update();
}

void SamplePictureView::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != timer_)
        return QWidget::timerEvent(event);
    angle_ = (angle_ + 6) % 360;
    update();
}

void SamplePictureView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box = rect();
    if (!image_) {
        const qreal side = std::min<qreal>(36, std::min(box.width(), box.height()) - 4);
        if (side <= 4)
            return;
        const QRectF spinner(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
        painter.setPen(QPen(spinnerColor_, std::max<qreal>(2, side / 10), Qt::SolidLine, Qt::RoundCap));
        painter.drawArc(spinner, -angle_ * 16, 270 * 16);
        return;
    }
    const QSizeF imageSize = image_->size();
    if (fit_ == Fit::contain) {
        const QSizeF scaled = imageSize.scaled(box.size(), Qt::KeepAspectRatio);
        const QRectF target(box.center().x() - scaled.width() / 2, box.center().y() - scaled.height() / 2,
                            scaled.width(), scaled.height());
        painter.drawImage(target, *image_);
        return;
    }
    const QSizeF covered = imageSize.scaled(box.size(), Qt::KeepAspectRatioByExpanding);
    const QRectF target(box.center().x() - covered.width() / 2, box.center().y() - covered.height() / 2,
                        covered.width(), covered.height());
    if (fit_ == Fit::circle) {
        QPainterPath clip;
        clip.addEllipse(box);
        painter.setClipPath(clip);
    } else {
        painter.setClipRect(box);
    }
    painter.drawImage(target, *image_);
}

} // namespace zv
