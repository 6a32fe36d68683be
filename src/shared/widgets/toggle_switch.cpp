#include "shared/widgets/toggle_switch.h"

#include <QPainter>

namespace zv {

ToggleSwitch::ToggleSwitch(QWidget* parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void ToggleSwitch::setColors(const QColor& accent, const QColor& muted, const QColor& border)
{
    accent_ = accent;
    muted_ = muted;
    border_ = border;
    update();
}

QSize ToggleSwitch::sizeHint() const
{
    return {52, 32};
}

void ToggleSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(2, 4, -2, -4);
    QColor trackColor = isChecked() ? accent_ : border_;
    if (isChecked())
        trackColor.setAlphaF(0.5f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(trackColor);
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    const double diameter = isChecked() ? track.height() - 4 : track.height() - 8;
    const double centreX = isChecked() ? track.right() - track.height() / 2 : track.left() + track.height() / 2;
    painter.setBrush(isChecked() ? accent_ : muted_);
    painter.drawEllipse(QPointF(centreX, track.center().y()), diameter / 2, diameter / 2);
    if (hasFocus()) {
        QColor ring = accent_;
        ring.setAlphaF(0.35f);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(ring, 2));
        painter.drawRoundedRect(track.adjusted(-1, -1, 1, 1), track.height() / 2 + 1, track.height() / 2 + 1);
    }
}

} // namespace zv
