#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace zv {

// Where a popup (a menu, a small panel) of `size` opens for a press at `wanted` (global coordinates) over
// `anchor`: its top left at the point, opened to the left of the point or above it where the window has no room
// on the right or below, and kept inside the part of the anchor's window that lies on its screen. A popup larger
// than that part keeps to the screen.
QRect popupRectInside(const QWidget* anchor, QSize size, QPoint wanted);

} // namespace zv
