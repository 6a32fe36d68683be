#include "features/updates/update_icons.h"

#include <QPainter>
#include <QPainterPath>

namespace zv {

namespace {

QPen strokePen(const QColor& color, qreal width)
{
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// A rocket pointing up and to the right, on a 24-unit grid.
void rocket(QPainter& p, const QColor& color)
{
    p.save();
    p.translate(12, 12);
    p.rotate(45);
    QPainterPath body;
    body.moveTo(0, -10);
    body.cubicTo(4.5, -6.5, 4.5, 1.5, 3, 5);
    body.lineTo(-3, 5);
    body.cubicTo(-4.5, 1.5, -4.5, -6.5, 0, -10);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPath(body);
    QPainterPath fins;
    fins.moveTo(-3, 1);
    fins.lineTo(-6, 5);
    fins.lineTo(-6, 7);
    fins.lineTo(-3, 5);
    fins.moveTo(3, 1);
    fins.lineTo(6, 5);
    fins.lineTo(6, 7);
    fins.lineTo(3, 5);
    p.drawPath(fins);
    // The window, cut out of the body.
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.drawEllipse(QPointF(0, -3.5), 1.7, 1.7);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    QColor flame = color;
    flame.setAlphaF(0.55);
    p.setBrush(flame);
    QPainterPath exhaust;
    exhaust.moveTo(-2, 6);
    exhaust.lineTo(2, 6);
    exhaust.lineTo(0, 10.5);
    exhaust.closeSubpath();
    p.drawPath(exhaust);
    p.restore();
}

void download(QPainter& p, const QColor& color)
{
    p.setPen(strokePen(color, 2.2));
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(12, 3.5), QPointF(12, 14.5));
    QPainterPath head;
    head.moveTo(7, 10);
    head.lineTo(12, 15);
    head.lineTo(17, 10);
    p.drawPath(head);
    QPainterPath tray;
    tray.moveTo(4.5, 15.5);
    tray.lineTo(4.5, 19.5);
    tray.lineTo(19.5, 19.5);
    tray.lineTo(19.5, 15.5);
    p.drawPath(tray);
}

// Two arrows chasing each other around a circle.
void update(QPainter& p, const QColor& color)
{
    p.setPen(strokePen(color, 2.2));
    p.setBrush(Qt::NoBrush);
    const QRectF ring(4.5, 4.5, 15, 15);
    p.drawArc(ring, 30 * 16, 150 * 16);
    p.drawArc(ring, 210 * 16, 150 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    QPainterPath upper;  // at the right end of the upper arc, pointing down
    upper.moveTo(20.6, 6.2);
    upper.lineTo(20.6, 11.6);
    upper.lineTo(15.4, 10.2);
    upper.closeSubpath();
    QPainterPath lower;  // at the left end of the lower arc, pointing up
    lower.moveTo(3.4, 17.8);
    lower.lineTo(3.4, 12.4);
    lower.lineTo(8.6, 13.8);
    lower.closeSubpath();
    p.drawPath(upper);
    p.drawPath(lower);
}

void close(QPainter& p, const QColor& color)
{
    p.setPen(strokePen(color, 2.2));
    p.drawLine(QPointF(6.5, 6.5), QPointF(17.5, 17.5));
    p.drawLine(QPointF(17.5, 6.5), QPointF(6.5, 17.5));
}

} // namespace

void UpdateIcons::paint(QPainter& painter, Kind kind, const QRectF& box, const QColor& color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.topLeft());
    painter.scale(box.width() / 24.0, box.height() / 24.0);
    switch (kind) {
    case Kind::rocket:
        rocket(painter, color);
        break;
    case Kind::download:
        download(painter, color);
        break;
    case Kind::update:
        update(painter, color);
        break;
    case Kind::close:
        close(painter, color);
        break;
    }
    painter.restore();
}

QPixmap UpdateIcons::pixmap(Kind kind, int size, const QColor& color, qreal devicePixelRatio)
{
    QPixmap image(QSize(size, size) * devicePixelRatio);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paint(painter, kind, QRectF(0, 0, size, size), color);
    return image;
}

QIcon UpdateIcons::icon(Kind kind, int size, const QColor& color)
{
    QIcon icon;
    icon.addPixmap(pixmap(kind, size, color, 1.0));
    icon.addPixmap(pixmap(kind, size, color, 2.0));
    return icon;
}

} // namespace zv
