#include "features/onboarding/widgets/logo_tile.h"

#include "core/theme/app_assets.h"
#include "features/onboarding/onboarding_style.h"
#include "features/onboarding/widgets/onboarding_painting.h"

#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

namespace zv::onboarding {

LogoTile::LogoTile(int size, QWidget* parent)
    : QWidget(parent)
    , image_(loadAppIcon())
{
    setFixedSize(size, size);
}

QPixmap LogoTile::loadAppIcon()
{
    QPixmap image;
    for (const QString& asset : {u"assets/images/app_icon.png"_s, u"assets/images/logo.png"_s}) {
        if (image.load(AppAssets::filePath(asset)))
            break;
    }
    return image;
}

void LogoTile::paintTile(QPainter& painter, const QRectF& box, const QPixmap& image)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const qreal radius = 0.24 * box.width();
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(box, radius, radius);
    const QRectF inner = box.adjusted(0.12 * box.width(), 0.12 * box.height(), -0.12 * box.width(), -0.12 * box.height());
    if (!image.isNull()) {
        QPainterPath clip;
        clip.addRoundedRect(inner, 0.16 * box.width(), 0.16 * box.width());
        painter.setClipPath(clip);
        painter.drawPixmap(inner, image, QRectF(image.rect()));
    } else {
        drawGlyph(painter, inner, glyph::chatBubbleOutline, palette::blue, int(inner.height()));
    }
    painter.restore();
}

void LogoTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintTile(painter, QRectF(rect()), image_);
}

} // namespace zv::onboarding
