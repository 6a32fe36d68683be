#include "features/media_image/matrix_image_widget.h"

#include "shared/widgets/widget_theme.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace zv {

MatrixImageWidget::MatrixImageWidget(const QString& roomId, const TimelineMessage& message,
                                     MatrixImageView::Limits limits, std::optional<double> cornerRadius,
                                     QWidget* parent)
    : QWidget(parent)
    , view_(new MatrixImageView(roomId, message, limits, cornerRadius, this))
{
    setCursor(Qt::PointingHandCursor);
    connect(view_, &MatrixImageView::changed, this, qOverload<>(&QWidget::update));
    fitBox();
}

void MatrixImageWidget::setMessage(const TimelineMessage& message)
{
    view_->setMessage(message);
    fitBox();
}

void MatrixImageWidget::fitBox()
{
    const QSizeF box = view_->displaySize();
    setFixedSize(std::max(1, int(std::ceil(box.width()))), std::max(1, int(std::ceil(box.height()))));
}

QSize MatrixImageWidget::sizeHint() const
{
    const QSizeF box = view_->displaySize();
    return {int(std::ceil(box.width())), int(std::ceil(box.height()))};
}

void MatrixImageWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    view_->paint(painter, QRectF(QPointF(0, 0), view_->displaySize()), WidgetTheme::of(this));
}

void MatrixImageWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        view_->handleTap(this);
    event->accept();
}

} // namespace zv
