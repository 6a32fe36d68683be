#include "shared/widgets/shared_icons.h"

#include <QPainter>
#include <QPainterPath>

namespace zv {

namespace {

// Runs `draw` with the painter mapped so that the icon's 24-unit design grid fills `box`.
template <class Draw>
void onGrid(QPainter& painter, const QRectF& box, Draw draw)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = std::min(box.width(), box.height());
    painter.translate(box.center().x() - side / 2, box.center().y() - side / 2);
    painter.scale(side / 24.0, side / 24.0);
    draw();
    painter.restore();
}

QPen strokeOf(const QColor& color, qreal width)
{
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

} // namespace

void SharedIcons::megaphone(QPainter& painter, const QRectF& box, const QColor& color)
{
    onGrid(painter, box, [&] {
        QPainterPath horn;
        horn.moveTo(3, 9.5);
        horn.lineTo(8, 9.5);
        horn.lineTo(16, 5);
        horn.lineTo(16, 19);
        horn.lineTo(8, 14.5);
        horn.lineTo(3, 14.5);
        horn.closeSubpath();
        painter.fillPath(horn, color);
        QPainterPath handle;
        handle.addRoundedRect(QRectF(7, 14, 3, 6), 1.2, 1.2);
        painter.fillPath(handle, color);
        painter.setPen(strokeOf(color, 1.8));
        painter.drawLine(QPointF(19, 9.5), QPointF(21, 8.5));
        painter.drawLine(QPointF(19, 12), QPointF(21.5, 12));
        painter.drawLine(QPointF(19, 14.5), QPointF(21, 15.5));
    });
}

void SharedIcons::atSign(QPainter& painter, const QRectF& box, const QColor& color)
{
    onGrid(painter, box, [&] {
        painter.setPen(strokeOf(color, 2.2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QPointF(12, 12), 3.6, 3.6);
        QPainterPath outer;
        outer.moveTo(15.6, 8.8);
        outer.lineTo(15.6, 13.6);
        outer.cubicTo(15.6, 15.6, 18.9, 16.2, 19.6, 13.4);
        outer.cubicTo(20.8, 8.4, 17.2, 3.6, 12, 3.6);
        outer.cubicTo(7.4, 3.6, 3.6, 7.4, 3.6, 12);
        outer.cubicTo(3.6, 16.6, 7.4, 20.4, 12, 20.4);
        outer.cubicTo(13.8, 20.4, 15.4, 19.9, 16.6, 19.1);
        painter.drawPath(outer);
    });
}

void SharedIcons::person(QPainter& painter, const QRectF& box, const QColor& color)
{
    onGrid(painter, box, [&] {
        QPainterPath path;
        path.addEllipse(QPointF(12, 8), 4, 4);
        path.moveTo(4, 20);
        path.cubicTo(4, 15.6, 8, 14, 12, 14);
        path.cubicTo(16, 14, 20, 15.6, 20, 20);
        path.closeSubpath();
        painter.fillPath(path, color);
    });
}

void SharedIcons::pause(QPainter& painter, const QRectF& box, const QColor& color)
{
    onGrid(painter, box, [&] {
        QPainterPath bars;
        bars.addRoundedRect(QRectF(6, 5, 4, 14), 1, 1);
        bars.addRoundedRect(QRectF(14, 5, 4, 14), 1, 1);
        painter.fillPath(bars, color);
    });
}

void SharedIcons::pauseCircleOutline(QPainter& painter, const QRectF& box, const QColor& color)
{
    onGrid(painter, box, [&] {
        painter.setPen(strokeOf(color, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QPointF(12, 12), 9, 9);
        painter.drawLine(QPointF(10, 9), QPointF(10, 15));
        painter.drawLine(QPointF(14, 9), QPointF(14, 15));
    });
}

void SharedIcons::errorOutline(QPainter& painter, const QRectF& box, const QColor& color)
{
    onGrid(painter, box, [&] {
        painter.setPen(strokeOf(color, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QPointF(12, 12), 9, 9);
        painter.drawLine(QPointF(12, 7.5), QPointF(12, 13));
        painter.setPen(strokeOf(color, 2.6));
        painter.drawPoint(QPointF(12, 16.5));
    });
}

void SharedIcons::chevronLeft(QPainter& painter, const QRectF& box, const QColor& color)
{
    onGrid(painter, box, [&] {
        painter.setPen(strokeOf(color, 2.4));
        painter.drawPolyline(QPolygonF({QPointF(15, 5), QPointF(8, 12), QPointF(15, 19)}));
    });
}

void SharedIcons::expandMore(QPainter& painter, const QRectF& box, const QColor& color)
{
    onGrid(painter, box, [&] {
        painter.setPen(strokeOf(color, 2.4));
        painter.drawPolyline(QPolygonF({QPointF(6, 9), QPointF(12, 15), QPointF(18, 9)}));
    });
}

void SharedIcons::expandLess(QPainter& painter, const QRectF& box, const QColor& color)
{
    onGrid(painter, box, [&] {
        painter.setPen(strokeOf(color, 2.4));
        painter.drawPolyline(QPolygonF({QPointF(6, 15), QPointF(12, 9), QPointF(18, 15)}));
    });
}

} // namespace zv
