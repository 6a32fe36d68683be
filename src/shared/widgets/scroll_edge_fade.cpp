#include "shared/widgets/scroll_edge_fade.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLinearGradient>
#include <QScrollArea>
#include <QScrollBar>

namespace zv {

ScrollEdgeFade* ScrollEdgeFade::attach(QScrollArea* area, int width)
{
    return new ScrollEdgeFade(area, width);
}

ScrollEdgeFade::ScrollEdgeFade(QScrollArea* area, int width)
    : QObject(area)
    , area_(area)
    , width_(width)
{
    // On the content rather than the area: the area's viewport is opaque to an effect, which would fade it to
    // black instead of to what lies behind the row.
    if (QWidget* content = area->widget()) {
        effect_ = new QGraphicsOpacityEffect(content);
        effect_->setOpacity(1);
        content->setGraphicsEffect(effect_);
    }
    connect(area->horizontalScrollBar(), &QScrollBar::valueChanged, this, &ScrollEdgeFade::update);
    connect(area->horizontalScrollBar(), &QScrollBar::rangeChanged, this, &ScrollEdgeFade::update);
    area->viewport()->installEventFilter(this);
    update();
}

bool ScrollEdgeFade::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == area_->viewport() && event->type() == QEvent::Resize)
        update();
    return QObject::eventFilter(watched, event);
}

void ScrollEdgeFade::update()
{
    if (!effect_)
        return;
    const QScrollBar* bar = area_->horizontalScrollBar();
    const int width = area_->viewport()->width();
    if (width <= 2 * width_ || bar->maximum() == 0) {
        effect_->setOpacityMask(QBrush(Qt::black));
        return;
    }
    // In the content's coordinates: the part of it the area shows starts at the scroll offset.
    QLinearGradient mask(bar->value(), 0, bar->value() + width, 0);
    const qreal edge = qreal(width_) / width;
    mask.setColorAt(0, bar->value() > 0 ? QColor(0, 0, 0, 0) : QColor(Qt::black));
    mask.setColorAt(edge, Qt::black);
    mask.setColorAt(1 - edge, Qt::black);
    mask.setColorAt(1, bar->value() < bar->maximum() ? QColor(0, 0, 0, 0) : QColor(Qt::black));
    effect_->setOpacityMask(QBrush(mask));
}

} // namespace zv
