#pragma once

#include <QList>
#include <QRectF>

#include <optional>

namespace zv {

// The order in which focus visits a group's focusable items, given each item's rectangle in one coordinate
// space (none for an item that has no laid-out geometry yet). Items with geometry come in reading order:
// repeatedly the topmost remaining item, or, when others share its horizontal band, the leftmost of that band.
// Items without geometry never take part in that comparison; they follow in the order given. The result holds
// the indices of `rects`.
QList<int> layoutSafeReadingOrder(const QList<std::optional<QRectF>>& rects);

} // namespace zv
