#include "shared/widgets/typing_indicator.h"

#include <QEasingCurve>
#include <QPainter>
#include <QVariantAnimation>

namespace zv {

namespace {

constexpr qreal kTypingDot = 5;
constexpr qreal kTypingMargin = 1.5;
constexpr qreal kRise = 8;

} // namespace

TypingIndicator::TypingIndicator(const QColor& color, QWidget* parent)
    : QWidget(parent)
    , color_(color)
{
    setFixedSize(sizeHint());
    animation_ = new QVariantAnimation(this);
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    animation_->setDuration(kCycleMs);
    animation_->setLoopCount(-1);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        progress_ = value.toDouble();
        update();
    });
}

std::array<qreal, 3> TypingIndicator::liftsAt(qreal cycleProgress)
{
    std::array<qreal, 3> lifts{};
    const QEasingCurve easeOut(QEasingCurve::OutQuad);
    for (int i = 0; i < 3; ++i) {
        const qreal begin = 0.2 * i;
        const qreal end = std::min(0.4 + 0.2 * i, 1.0);
        const qreal local = std::clamp((cycleProgress - begin) / (end - begin), 0.0, 1.0);
        const qreal p = (cycleProgress >= end) ? 1.0 : easeOut.valueForProgress(local);
        const qreal lift = p < 0.5 ? p : 1.0 - p;
        lifts[i] = kRise * lift;
    }
    return lifts;
}

bool TypingIndicator::isAnimating() const
{
    return animation_->state() == QAbstractAnimation::Running;
}

QSize TypingIndicator::sizeHint() const
{
    return QSize(int(std::ceil(3 * (kTypingDot + 2 * kTypingMargin))), int(std::ceil(kTypingDot + kRise / 2)));
}

void TypingIndicator::showEvent(QShowEvent* event)
{
    if (animation_->state() != QAbstractAnimation::Running)
        animation_->start();
    QWidget::showEvent(event);
}

void TypingIndicator::hideEvent(QHideEvent* event)
{
    animation_->stop();
    QWidget::hideEvent(event);
}

void TypingIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color_);
    const auto lifts = liftsAt(progress_);
    const qreal rest = height() - kTypingDot;
    for (int i = 0; i < 3; ++i) {
        const qreal x = kTypingMargin + i * (kTypingDot + 2 * kTypingMargin);
        painter.drawEllipse(QRectF(x, rest - lifts[i], kTypingDot, kTypingDot));
    }
}

} // namespace zv
