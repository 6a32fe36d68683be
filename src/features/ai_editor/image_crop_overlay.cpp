#include "features/ai_editor/image_crop_overlay.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace zv {

CropDragMode cropHitTest(const QPointF& point, const NormalizedCrop& crop, const QSizeF& size)
{
    const double left = crop.left * size.width();
    const double top = crop.top * size.height();
    const double right = left + crop.width * size.width();
    const double bottom = top + crop.height * size.height();
    const auto near = [&point](double x, double y) { return std::hypot(point.x() - x, point.y() - y) <= kCropCornerReach; };
    if (near(left, top))
        return CropDragMode::topLeft;
    if (near(right, top))
        return CropDragMode::topRight;
    if (near(left, bottom))
        return CropDragMode::bottomLeft;
    if (near(right, bottom))
        return CropDragMode::bottomRight;
    if (point.x() >= left && point.x() < right && point.y() >= top && point.y() < bottom)
        return CropDragMode::move;
    return CropDragMode::none;
}

NormalizedCrop cropDragUpdate(CropDragMode mode, const NormalizedCrop& crop, double dx, double dy,
    double imageAspect, std::optional<double> lockedAspect)
{
    const double l = crop.left, t = crop.top, w = crop.width, h = crop.height;
    const double r = l + w, b = t + h;
    switch (mode) {
    case CropDragMode::none:
        return crop;
    case CropDragMode::move:
        return NormalizedCrop{l + dx, t + dy, w, h}.clamped();
    default:
        break;
    }
    const bool movesLeft = mode == CropDragMode::topLeft || mode == CropDragMode::bottomLeft;
    const bool movesTop = mode == CropDragMode::topLeft || mode == CropDragMode::topRight;
    const double newLeft = std::clamp(movesLeft ? l + dx : l, 0.0, 1.0);
    const double newRight = std::clamp(movesLeft ? r : r + dx, 0.0, 1.0);
    const double newTop = std::clamp(movesTop ? t + dy : t, 0.0, 1.0);
    const double newBottom = std::clamp(movesTop ? b : b + dy, 0.0, 1.0);
    double width = std::clamp(newRight - newLeft, NormalizedCrop::kMinSide, 1.0);
    double height = std::clamp(newBottom - newTop, NormalizedCrop::kMinSide, 1.0);
    if (lockedAspect && *lockedAspect > 0) {
        height = width * imageAspect / *lockedAspect;
        if (height > 1) {
            height = 1;
            width = *lockedAspect / imageAspect;
        }
    }
    const double left = movesLeft ? r - width : l;
    const double top = movesTop ? b - height : t;
    return NormalizedCrop{left, top, width, height}.clamped();
}

ImageCropOverlay::ImageCropOverlay(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("editor-crop-overlay"));
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::CrossCursor);
}

void ImageCropOverlay::setCrop(const NormalizedCrop& crop)
{
    if (crop == crop_)
        return;
    crop_ = crop;
    update();
}

QRectF ImageCropOverlay::cropRect() const
{
    const double w = width(), h = height();
    return QRectF(crop_.left * w, crop_.top * h, crop_.width * w, crop_.height * h);
}

void ImageCropOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r = cropRect();
    QPainterPath shade;
    shade.setFillRule(Qt::OddEvenFill);
    shade.addRect(rect());
    shade.addRect(r);
    painter.fillPath(shade, QColor(0, 0, 0, 140));
    painter.setPen(QPen(Qt::white, 1.5));
    painter.drawRect(r);
    painter.setPen(QPen(QColor(255, 255, 255, 102), 0.8));
    for (int i = 1; i <= 2; ++i) {
        const double x = r.left() + r.width() * i / 3;
        const double y = r.top() + r.height() * i / 3;
        painter.drawLine(QPointF(x, r.top()), QPointF(x, r.bottom()));
        painter.drawLine(QPointF(r.left(), y), QPointF(r.right(), y));
    }
    painter.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
    constexpr double mark = 18;
    const struct { QPointF corner; double sx, sy; } corners[] = {{r.topLeft(), 1, 1}, {r.topRight(), -1, 1},
        {r.bottomLeft(), 1, -1}, {r.bottomRight(), -1, -1}};
    for (const auto& c : corners) {
        painter.drawLine(c.corner, c.corner + QPointF(c.sx * mark, 0));
        painter.drawLine(c.corner, c.corner + QPointF(0, c.sy * mark));
    }
}

void ImageCropOverlay::mousePressEvent(QMouseEvent* event)
{
    mode_ = cropHitTest(event->position(), crop_, size());
    last_ = event->position();
    event->accept();
}

void ImageCropOverlay::mouseMoveEvent(QMouseEvent* event)
{
    if (mode_ == CropDragMode::none || width() <= 0 || height() <= 0)
        return;
    const QPointF delta = event->position() - last_;
    last_ = event->position();
    const NormalizedCrop next =
        cropDragUpdate(mode_, crop_, delta.x() / width(), delta.y() / height(), imageAspect_, lockedAspect_);
    emit cropChanged(next);
}

void ImageCropOverlay::mouseReleaseEvent(QMouseEvent* event)
{
    mode_ = CropDragMode::none;
    event->accept();
}

} // namespace zv
