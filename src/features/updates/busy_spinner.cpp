#include "features/updates/busy_spinner.h"

#include <QPainter>

namespace zv {

BusySpinner::BusySpinner(int size, QColor color, QWidget* parent)
    : QWidget(parent)
    , color_(std::move(color))
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    timer_.setInterval(16);
    connect(&timer_, &QTimer::timeout, this, [this] {
        angle_ = (angle_ + 8) % 360;
        update();
    });
}

void BusySpinner::setColor(const QColor& color)
{
    color_ = color;
    update();
}

void BusySpinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal pen = std::max(2.0, width() / 8.0);
    QPen stroke(color_, pen);
    stroke.setCapStyle(Qt::RoundCap);
    painter.setPen(stroke);
    const QRectF ring = QRectF(rect()).adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2);
    painter.drawArc(ring, -angle_ * 16, 270 * 16);
}

void BusySpinner::showEvent(QShowEvent*)
{
    timer_.start();
}

void BusySpinner::hideEvent(QHideEvent*)
{
    timer_.stop();
}

} // namespace zv
