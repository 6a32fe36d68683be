#include "core/shortcuts/reading_order.h"

#include <algorithm>

namespace zv {

namespace {

struct Item
{
    int index;
    QRectF rect;
};

// Whether `item` reaches into the horizontal band that `top` spans.
bool inBandOf(const QRectF& item, const QRectF& top)
{
    const qreal overlap = std::min(item.bottom(), top.bottom()) - std::max(item.top(), top.top());
    return item.width() > 0 && overlap > 0;
}

Item pickNext(QList<Item>& candidates)
{
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Item& a, const Item& b) { return a.rect.top() < b.rect.top(); });
    const Item topmost = candidates.front();
    QList<Item> band;
    for (const Item& item : candidates) {
        if (inBandOf(item.rect, topmost.rect))
            band.append(item);
    }
    if (band.size() <= 1)
        return topmost;
    std::stable_sort(band.begin(), band.end(), [](const Item& a, const Item& b) { return a.rect.left() < b.rect.left(); });
    return band.front();
}

} // namespace

QList<int> layoutSafeReadingOrder(const QList<std::optional<QRectF>>& rects)
{
    QList<Item> unplaced;
    QList<int> withoutGeometry;
    for (int i = 0; i < rects.size(); ++i) {
        if (rects[i])
            unplaced.append({i, *rects[i]});
        else
            withoutGeometry.append(i);
    }
    QList<int> order;
    while (!unplaced.isEmpty()) {
        const Item next = pickNext(unplaced);
        order.append(next.index);
        unplaced.removeIf([&](const Item& item) { return item.index == next.index; });
    }
    order.append(withoutGeometry);
    return order;
}

} // namespace zv
