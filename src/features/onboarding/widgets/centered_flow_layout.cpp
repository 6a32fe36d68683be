#include "features/onboarding/widgets/centered_flow_layout.h"

#include <QWidget>

#include <algorithm>

namespace zv::onboarding {

CenteredFlowLayout::CenteredFlowLayout(QWidget* parent, int spacing, int runSpacing)
    : QLayout(parent)
    , spacing_(spacing)
    , runSpacing_(runSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

CenteredFlowLayout::~CenteredFlowLayout()
{
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void CenteredFlowLayout::addItem(QLayoutItem* item)
{
    items_.append(item);
}

QLayoutItem* CenteredFlowLayout::takeAt(int index)
{
    if (index < 0 || index >= items_.size())
        return nullptr;
    return items_.takeAt(index);
}

void CenteredFlowLayout::clear()
{
    while (QLayoutItem* item = takeAt(0)) {
        delete item->widget();
        delete item;
    }
    invalidate();
}

int CenteredFlowLayout::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), false);
}

QSize CenteredFlowLayout::sizeHint() const
{
    int width = 0;
    int height = 0;
    for (const QLayoutItem* item : items_) {
        width += item->sizeHint().width() + (width > 0 ? spacing_ : 0);
        height = std::max(height, item->sizeHint().height());
    }
    return {width, height};
}

QSize CenteredFlowLayout::minimumSize() const
{
    QSize size;
    for (const QLayoutItem* item : items_)
        size = size.expandedTo(item->minimumSize());
    return size;
}

void CenteredFlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int CenteredFlowLayout::arrange(const QRect& rect, bool apply) const
{
    QList<QList<QLayoutItem*>> lines(1);
    int lineWidth = 0;
    for (QLayoutItem* item : items_) {
        const int width = item->sizeHint().width();
        if (!lines.back().isEmpty() && lineWidth + spacing_ + width > rect.width()) {
            lines.append(QList<QLayoutItem*>());
            lineWidth = 0;
        }
        lineWidth += (lines.back().isEmpty() ? 0 : spacing_) + width;
        lines.back().append(item);
    }
    int y = rect.y();
    for (const QList<QLayoutItem*>& line : lines) {
        if (line.isEmpty())
            continue;
        int total = 0;
        int height = 0;
        for (const QLayoutItem* item : line) {
            total += item->sizeHint().width() + (total > 0 ? spacing_ : 0);
            height = std::max(height, item->sizeHint().height());
        }
        int x = rect.x() + std::max(0, (rect.width() - total) / 2);
        for (QLayoutItem* item : line) {
            const QSize size = item->sizeHint();
            if (apply)
                item->setGeometry(QRect(QPoint(x, y + (height - size.height()) / 2), size));
            x += size.width() + spacing_;
        }
        y += height + runSpacing_;
    }
    return y - rect.y() - (items_.isEmpty() ? 0 : runSpacing_);
}

} // namespace zv::onboarding
