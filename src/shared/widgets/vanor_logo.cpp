#include "shared/widgets/vanor_logo.h"

#include "core/theme/app_assets.h"
#include "core/ui_logic/shared_component_colors.h"

#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

// Room around the tile for its shadow (blur 10, offset 3 down).
constexpr int kLogoShadow = 8;

} // namespace

VanorLogo::VanorLogo(int size, QWidget* parent)
    : QWidget(parent)
    , size_(size)
{
    for (const QString& asset : {u"assets/images/app_icon.png"_s, u"assets/images/logo.png"_s}) {
        if (image_.load(AppAssets::filePath(asset)))
            break;
    }
    setFixedSize(sizeHint());
}

QSize VanorLogo::sizeHint() const
{
    return QSize(size_ + 2 * kLogoShadow, size_ + 2 * kLogoShadow);
}

void VanorLogo::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF tile(kLogoShadow, kLogoShadow, size_, size_);
    const qreal radius = 0.22 * size_;
    for (int i = 5; i >= 1; --i) {
        QPainterPath layer;
        const qreal grow = i * 2.0;
        layer.addRoundedRect(tile.translated(0, 3).adjusted(-grow / 2, -grow / 2, grow / 2, grow / 2), radius + grow / 2,
                             radius + grow / 2);
        painter.fillPath(layer, component_colors::shadow(int(20 * (6 - i) / 15.0)));
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(component_colors::logoTile());
    painter.drawRoundedRect(tile, radius, radius);
    if (image_.isNull())
        return;
    const QRectF inner = tile.adjusted(0.08 * size_, 0.08 * size_, -0.08 * size_, -0.08 * size_);
    QPainterPath clip;
    clip.addRoundedRect(inner, 0.16 * size_, 0.16 * size_);
    painter.setClipPath(clip);
    painter.drawPixmap(inner.toRect(), image_);
}

} // namespace zv
