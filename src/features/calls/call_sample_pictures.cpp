#include "features/calls/call_sample_pictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace zv::callsample {

namespace {

void drawPerson(QPainter& painter, const QRectF& box, const QColor& skin, const QColor& hair, const QColor& shirt)
{
    const qreal w = box.width();
    const qreal h = box.height();
    const QPointF head(box.center().x(), box.top() + h * 0.40);
    const qreal r = std::min(w, h) * 0.20;
    painter.setPen(Qt::NoPen);
    painter.setBrush(shirt);
    painter.drawEllipse(QPointF(head.x(), box.top() + h * 1.02), w * 0.42, h * 0.36);
    painter.setBrush(skin.darker(108));
    painter.drawRect(QRectF(head.x() - r * 0.35, head.y() + r * 0.7, r * 0.7, r * 0.6));
    painter.setBrush(skin);
    painter.drawEllipse(head, r, r * 1.12);
    painter.setBrush(hair);
    QPainterPath hairPath;
    hairPath.moveTo(head.x() - r * 1.05, head.y());
    hairPath.cubicTo(head.x() - r * 1.1, head.y() - r * 1.5, head.x() + r * 1.1, head.y() - r * 1.5,
                     head.x() + r * 1.05, head.y());
    hairPath.cubicTo(head.x() + r * 0.6, head.y() - r * 0.6, head.x() - r * 0.6, head.y() - r * 0.6,
                     head.x() - r * 1.05, head.y());
    painter.drawPath(hairPath);
}

struct PortraitColors
{
    QColor top;
    QColor bottom;
    QColor skin;
    QColor hair;
    QColor shirt;
};

// A person on a gradient.
void drawPortrait(QPainter& painter, const QRectF& box, const PortraitColors& colors)
{
    QLinearGradient back(box.topLeft(), box.bottomLeft());
    back.setColorAt(0, colors.top);
    back.setColorAt(1, colors.bottom);
    painter.fillRect(box, back);
    drawPerson(painter, box, colors.skin, colors.hair, colors.shirt);
}

} // namespace

QImage picture(Picture which, const QSize& size)
{
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(QPointF(0, 0), QSizeF(image.size()));
    switch (which) {
    case Picture::background: {
        QLinearGradient sky(box.topLeft(), box.bottomLeft());
        sky.setColorAt(0, QColor(0x0F, 0x76, 0x6E));
        sky.setColorAt(1, QColor(0x1E, 0x1B, 0x4B));
        painter.fillRect(box, sky);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xF5, 0x9E, 0x0B));
        painter.drawEllipse(QPointF(box.width() * 0.72, box.height() * 0.22), box.width() * 0.13, box.width() * 0.13);
        QPainterPath hills;
        hills.moveTo(0, box.height());
        hills.lineTo(0, box.height() * 0.65);
        hills.cubicTo(box.width() * 0.25, box.height() * 0.5, box.width() * 0.45, box.height() * 0.72,
                      box.width() * 0.65, box.height() * 0.6);
        hills.cubicTo(box.width() * 0.8, box.height() * 0.52, box.width() * 0.92, box.height() * 0.58,
                      box.width(), box.height() * 0.55);
        hills.lineTo(box.width(), box.height());
        hills.closeSubpath();
        painter.setBrush(QColor(0x13, 0x4E, 0x4A));
        painter.drawPath(hills);
        break;
    }
    case Picture::person:
        drawPortrait(painter, box, {QColor(0xBA, 0xE6, 0xFD), QColor(0x38, 0xBD, 0xF8), QColor(0xF1, 0xC2, 0x7D),
                                    QColor(0x3F, 0x2D, 0x20), QColor(0x1E, 0x3A, 0x8A)});
        break;
    case Picture::preview:
        drawPortrait(painter, box, {QColor(0xFD, 0xE6, 0x8A), QColor(0xFB, 0x71, 0x85), QColor(0xE0, 0xAC, 0x69),
                                    QColor(0x11, 0x18, 0x27), QColor(0x06, 0x5F, 0x46)});
        break;
    }
    return image;
}

QImage blurred(const QImage& image, qreal sigma)
{
    if (image.isNull() || sigma <= 0)
        return image;
    // Scaling down by about the kernel's width and back up smoothly spreads each pixel over its neighbours;
    // two passes come close to a Gaussian.
    const int factor = std::max(2, int(sigma));
    const QSize small(std::max(1, image.width() / factor), std::max(1, image.height() / factor));
    QImage reduced = image.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    reduced = reduced.scaled(small * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                  .scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return reduced.scaled(image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace zv::callsample
