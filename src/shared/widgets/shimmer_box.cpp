#include "shared/widgets/shimmer_box.h"

#include "core/ui_logic/shared_component_colors.h"

#include <QPainter>

namespace zv {

ShimmerBox::ShimmerBox(std::optional<int> width, int height, qreal radius, QWidget* parent)
    : QWidget(parent)
    , width_(width)
    , height_(height)
    , radius_(radius)
{
    if (width_)
        setFixedSize(*width_, height_);
    else {
        setFixedHeight(height_);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
}

QSize ShimmerBox::sizeHint() const
{
    return QSize(width_.value_or(100), height_);
}

void ShimmerBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(component_colors::shimmer());
    painter.drawRoundedRect(QRectF(rect()), radius_, radius_);
}

ShimmerCircle::ShimmerCircle(QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(44, 44);
}

void ShimmerCircle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(component_colors::shimmer());
    painter.drawEllipse(QRectF(rect()));
}

} // namespace zv
