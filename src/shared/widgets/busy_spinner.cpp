#include "shared/widgets/busy_spinner.h"

#include "core/theme/app_colors.h"
#include "shared/widgets/widget_theme.h"

#include <QPainter>

namespace zv {

BusySpinner::BusySpinner(int size, QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    timer_.setInterval(16);
    connect(&timer_, &QTimer::timeout, this, [this] {
        angle_ = (angle_ + 8) % 360;
        update();
    });
}

BusySpinner::BusySpinner(int size, const QColor& color, QWidget* parent)
    : BusySpinner(size, parent)
{
    color_ = color;
}

void BusySpinner::setColor(std::optional<QColor> color)
{
    color_ = std::move(color);
    update();
}

QColor BusySpinner::color() const
{
    return color_.value_or(AppColors::primaryOf(WidgetTheme::of(this)));
}

void BusySpinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal pen = std::max(2.0, width() / 10.0);
    QPen stroke(color(), pen);
    stroke.setCapStyle(Qt::RoundCap);
    painter.setPen(stroke);
    const QRectF ring = QRectF(rect()).adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2);
    painter.drawArc(ring, -angle_ * 16, 270 * 16);
}

void BusySpinner::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    timer_.start();
}

void BusySpinner::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    timer_.stop();
}

} // namespace zv
