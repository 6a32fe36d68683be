#include "features/updates/rounded_frame.h"

#include "features/updates/update_prompt_style.h"

#include <QPainter>

namespace zv {

RoundedFrame::RoundedFrame(int radius, QWidget* parent)
    : QFrame(parent)
    , radius_(radius)
{
}

void RoundedFrame::setFill(const std::optional<QColor>& fill)
{
    fill_ = fill;
    update();
}

void RoundedFrame::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (fill_) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(*fill_);
    } else {
        painter.setPen(QPen(UpdatePromptStyle::border(this), 1));
        painter.setBrush(UpdatePromptStyle::surface(this));
    }
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius_, radius_);
}

ChipLabel::ChipLabel(QColor fill, QWidget* parent)
    : QLabel(parent)
    , fill_(std::move(fill))
{
    setAlignment(Qt::AlignCenter);
    UpdatePromptStyle::setTextColor(this, Qt::white);
}

QSize ChipLabel::sizeHint() const
{
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + 16, metrics.height() + 4};
}

void ChipLabel::paintEvent(QPaintEvent* event)
{
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill_);
        painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    }
    QLabel::paintEvent(event);
}

} // namespace zv
