#include "features/onboarding/widgets/page_dots.h"

#include "features/onboarding/onboarding_style.h"
#include "features/onboarding/widgets/onboarding_painting.h"

#include <QPainter>
#include <QVariantAnimation>

namespace zv::onboarding {

namespace {

constexpr qreal kDot = 7;
constexpr qreal kPill = 28;
constexpr qreal kGap = 8;
constexpr qreal kGlow = 6;

} // namespace

PageDots::PageDots(int count, QWidget* parent)
    : QWidget(parent)
    , count_(count)
    , animation_(new QVariantAnimation(this))
{
    animation_->setDuration(kAnimationMs);
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        progress_ = value.toReal();
        update();
    });
    setFixedSize(sizeHint());
}

void PageDots::setCurrent(int index)
{
    if (index == current_)
        return;
    previous_ = current_;
    current_ = index;
    progress_ = 0;
    animation_->stop();
    animation_->start();
}

qreal PageDots::weightOf(int index) const
{
    // 1 for the current dot at the end of the change, 0 for a plain dot.
    if (index == current_)
        return progress_;
    if (index == previous_)
        return 1 - progress_;
    return 0;
}

QList<QRectF> PageDots::dotRects() const
{
    QList<QRectF> rects;
    qreal total = 0;
    for (int i = 0; i < count_; ++i)
        total += kDot + (kPill - kDot) * weightOf(i) + (i > 0 ? kGap : 0);
    qreal x = (width() - total) / 2;
    for (int i = 0; i < count_; ++i) {
        const qreal w = kDot + (kPill - kDot) * weightOf(i);
        rects.append(QRectF(x, (height() - kDot) / 2, w, kDot));
        x += w + kGap;
    }
    return rects;
}

QSize PageDots::sizeHint() const
{
    return QSize(int(kPill + (count_ - 1) * (kDot + kGap) + 2 * kGlow), int(kDot + 2 * kGlow));
}

void PageDots::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QList<QRectF> rects = dotRects();
    for (int i = 0; i < rects.size(); ++i) {
        const qreal weight = weightOf(i);
        if (weight > 0)
            paintGlow(painter, rects[i], kDot / 2, withAlpha(palette::green, 0.45 * weight), kGlow);
        const QColor plain = withAlpha(Qt::white, 0.3);
        const QColor color = lerpColor(plain, palette::green, weight);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawRoundedRect(rects[i], kDot / 2, kDot / 2);
    }
}

} // namespace zv::onboarding
