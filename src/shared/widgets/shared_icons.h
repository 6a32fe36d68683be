#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace zv {

// The small line icons of the shared components, drawn as paths so they scale with the text and follow any
// colour. Each fills or strokes inside `box` (a square works best).
class SharedIcons
{
public:
    SharedIcons() = delete;

    static void megaphone(QPainter& painter, const QRectF& box, const QColor& color);
    static void atSign(QPainter& painter, const QRectF& box, const QColor& color);
    static void person(QPainter& painter, const QRectF& box, const QColor& color);
    static void pause(QPainter& painter, const QRectF& box, const QColor& color);
    static void pauseCircleOutline(QPainter& painter, const QRectF& box, const QColor& color);
    static void errorOutline(QPainter& painter, const QRectF& box, const QColor& color);
    static void chevronLeft(QPainter& painter, const QRectF& box, const QColor& color);
    static void expandMore(QPainter& painter, const QRectF& box, const QColor& color);
    static void expandLess(QPainter& painter, const QRectF& box, const QColor& color);
};

} // namespace zv
