#pragma once

#include "features/ai_editor/image_adjustments.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace zv {

enum class CropDragMode { none, move, topLeft, topRight, bottomLeft, bottomRight };

// How far from a corner a press still takes that corner, in logical pixels.
inline constexpr double kCropCornerReach = 28;

// The mode a press at `point` starts on an overlay of `size` showing `crop`: a corner within reach (top-left,
// top-right, bottom-left, bottom-right first), else a move inside the rectangle (right and bottom edges excluded),
// else none.
CropDragMode cropHitTest(const QPointF& point, const NormalizedCrop& crop, const QSizeF& size);

// The crop after a drag step of (dx, dy) in fractions of the overlay: a move shifts it; a corner moves that corner,
// keeps the opposite one and no side under 5 %; a locked ratio keeps the pixel ratio, the height following the
// width. Always clamped.
NormalizedCrop cropDragUpdate(CropDragMode mode, const NormalizedCrop& crop, double dx, double dy,
    double imageAspect, std::optional<double> lockedAspect);

// The crop frame laid exactly over the preview of the turned picture: the surround shaded, the frame, a thirds
// grid and corner marks. It holds no crop of its own: each drag step reports a new one, and the owner hands it back
// through setCrop.
class ImageCropOverlay : public QWidget
{
    Q_OBJECT

public:
    explicit ImageCropOverlay(QWidget* parent = nullptr);

    void setCrop(const NormalizedCrop& crop);
    NormalizedCrop crop() const { return crop_; }
    void setImageAspect(double aspect) { imageAspect_ = aspect; }
    void setLockedAspect(std::optional<double> aspect) { lockedAspect_ = aspect; }
    std::optional<double> lockedAspect() const { return lockedAspect_; }
    CropDragMode mode() const { return mode_; }

    // The crop's rectangle in this widget's pixels.
    QRectF cropRect() const;

signals:
    void cropChanged(const zv::NormalizedCrop& crop);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    NormalizedCrop crop_;
    double imageAspect_ = 1;
    std::optional<double> lockedAspect_;
    CropDragMode mode_ = CropDragMode::none;
    QPointF last_;
};

} // namespace zv
