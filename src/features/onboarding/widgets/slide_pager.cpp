#include "features/onboarding/widgets/slide_pager.h"

#include <QDateTime>
#include <QEasingCurve>
#include <QMouseEvent>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace zv::onboarding {

namespace {

// A drag moves on to the neighbouring page past a fifth of the width, or on a quick flick.
constexpr qreal kSwipeFraction = 0.2;
constexpr qreal kFlickPagesPerSecond = 1.2;

} // namespace

SlidePager::SlidePager(QWidget* parent)
    : QWidget(parent)
    , animation_(new QVariantAnimation(this))
{
    animation_->setDuration(kAnimationMs);
    animation_->setEasingCurve(QEasingCurve::InOutCubic);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) { setPosition(value.toReal()); });
}

void SlidePager::addPage(QWidget* page)
{
    page->setParent(this);
    pages_.append(page);
    page->show();
    layoutPages();
}

bool SlidePager::isAnimating() const
{
    return animation_->state() == QAbstractAnimation::Running;
}

void SlidePager::animateToPage(int index)
{
    if (pages_.isEmpty())
        return;
    index = std::clamp(index, 0, int(pages_.size()) - 1);
    animation_->stop();
    animation_->setStartValue(position_);
    animation_->setEndValue(qreal(index));
    setCurrent(index);
    animation_->start();
}

void SlidePager::jumpToPage(int index)
{
    if (pages_.isEmpty())
        return;
    index = std::clamp(index, 0, int(pages_.size()) - 1);
    animation_->stop();
    setCurrent(index);
    setPosition(index);
}

void SlidePager::setCurrent(int index)
{
    if (index == current_)
        return;
    current_ = index;
    emit pageChanged(index);
}

void SlidePager::setPosition(qreal position)
{
    position_ = position;
    layoutPages();
}

void SlidePager::layoutPages()
{
    for (int i = 0; i < pages_.size(); ++i) {
        const int x = int(std::lround((i - position_) * width()));
        pages_[i]->setGeometry(x, 0, width(), height());
        // Pages out of sight stay hidden so that focus and painting skip them.
        pages_[i]->setVisible(x > -width() && x < width());
    }
}

void SlidePager::resizeEvent(QResizeEvent* event)
{
    layoutPages();
    QWidget::resizeEvent(event);
}

void SlidePager::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || pages_.isEmpty()) {
        QWidget::mousePressEvent(event);
        return;
    }
    animation_->stop();
    dragging_ = true;
    dragStart_ = event->position();
    dragStartPosition_ = position_;
    dragStartTime_ = QDateTime::currentMSecsSinceEpoch();
    event->accept();
}

void SlidePager::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragging_ || width() <= 0) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const qreal moved = (event->position().x() - dragStart_.x()) / width();
    qreal position = dragStartPosition_ - moved;
    // Past either end the pages follow the pointer with resistance.
    const qreal last = pages_.size() - 1;
    if (position < 0)
        position *= 0.3;
    else if (position > last)
        position = last + (position - last) * 0.3;
    setPosition(position);
    event->accept();
}

void SlidePager::mouseReleaseEvent(QMouseEvent* event)
{
    if (!dragging_) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    dragging_ = false;
    const qreal moved = position_ - dragStartPosition_;
    const qreal seconds = std::max<qint64>(1, QDateTime::currentMSecsSinceEpoch() - dragStartTime_) / 1000.0;
    const int from = int(std::lround(dragStartPosition_));
    int target = from;
    if (moved > kSwipeFraction || moved / seconds > kFlickPagesPerSecond)
        target = from + 1;
    else if (moved < -kSwipeFraction || moved / seconds < -kFlickPagesPerSecond)
        target = from - 1;
    if (std::abs(moved) < 1e-6) {
        event->accept();
        return;
    }
    animateToPage(target);
    event->accept();
}

} // namespace zv::onboarding
