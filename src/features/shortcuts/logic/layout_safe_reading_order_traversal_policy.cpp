#include "features/shortcuts/logic/layout_safe_reading_order_traversal_policy.h"

#include "core/shortcuts/reading_order.h"

#include <QApplication>
#include <QWidget>

namespace zv::shortcuts {

bool LayoutSafeReadingOrderTraversalPolicy::hasLaidOutGeometry(const QWidget* widget)
{
    return widget && widget->isVisible() && !widget->size().isEmpty();
}

QList<QWidget*> LayoutSafeReadingOrderTraversalPolicy::focusableDescendants(const QWidget* scope)
{
    QList<QWidget*> focusable;
    if (!scope)
        return focusable;
    for (QWidget* widget : scope->findChildren<QWidget*>()) {
        if (widget->isWindow() || widget->focusProxy())
            continue;
        if ((widget->focusPolicy() & Qt::TabFocus) != Qt::TabFocus || !widget->isEnabled())
            continue;
        if (!widget->isVisibleTo(scope))
            continue;
        focusable.append(widget);
    }
    return focusable;
}

QList<QWidget*> LayoutSafeReadingOrderTraversalPolicy::sortDescendants(const QList<QWidget*>& descendants,
                                                                      const QWidget* scope)
{
    QList<std::optional<QRectF>> rects;
    rects.reserve(descendants.size());
    for (const QWidget* widget : descendants) {
        if (hasLaidOutGeometry(widget))
            rects.append(QRectF(widget->mapTo(scope, QPoint(0, 0)), widget->size()));
        else
            rects.append(std::nullopt);
    }
    QList<QWidget*> sorted;
    sorted.reserve(descendants.size());
    for (const int index : layoutSafeReadingOrder(rects))
        sorted.append(descendants[index]);
    return sorted;
}

bool LayoutSafeReadingOrderTraversalPolicy::moveFocus(QWidget* scope, bool next)
{
    const QList<QWidget*> order = sortDescendants(focusableDescendants(scope), scope);
    if (order.isEmpty())
        return false;
    // The focus may sit in a part of a compound widget; its nearest listed ancestor is where it stands.
    qsizetype current = -1;
    for (QWidget* widget = QApplication::focusWidget(); widget && widget != scope && current < 0;
         widget = widget->parentWidget())
        current = order.indexOf(widget);
    const qsizetype count = order.size();
    qsizetype target;
    if (current < 0)
        target = next ? 0 : count - 1;
    else
        target = next ? (current + 1) % count : (current - 1 + count) % count;
    order[target]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

} // namespace zv::shortcuts
