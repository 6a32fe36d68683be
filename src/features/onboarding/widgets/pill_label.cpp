#include "features/onboarding/widgets/pill_label.h"

#include "features/onboarding/widgets/onboarding_painting.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace zv::onboarding {

PillLabel::PillLabel(const QString& text, const Style& style, QWidget* parent)
    : QWidget(parent)
    , text_(text)
    , style_(style)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void PillLabel::setText(const QString& text)
{
    text_ = text;
    updateGeometry();
    update();
}

void PillLabel::setStyle(const Style& style)
{
    style_ = style;
    updateGeometry();
    update();
}

QSize PillLabel::sizeHint() const
{
    const QFontMetricsF metrics(textFont(style_.weight, style_.size, style_.letterSpacing));
    return QSize(int(std::ceil(metrics.horizontalAdvance(text_))) + 2 * style_.paddingX + 1,
                 int(std::ceil(metrics.height())) + 2 * style_.paddingY);
}

void PillLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = box.height() / 2;
    painter.setPen(style_.border.isValid() ? QPen(style_.border, 1) : QPen(Qt::NoPen));
    painter.setBrush(style_.fill);
    painter.drawRoundedRect(box, radius, radius);
    painter.setFont(textFont(style_.weight, style_.size, style_.letterSpacing));
    painter.setPen(style_.text);
    painter.drawText(box, Qt::AlignCenter, text_);
}

} // namespace zv::onboarding
