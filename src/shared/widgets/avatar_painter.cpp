#include "shared/widgets/avatar_painter.h"

#include "core/theme/app_colors.h"
#include "core/ui_logic/avatar_rules.h"
#include "core/ui_logic/shared_component_colors.h"
#include "shared/widgets/shared_icons.h"
#include "shared/widgets/widget_theme.h"

#include <QPainter>
#include <QPainterPath>

namespace zv {

namespace {

void clipToCircle(QPainter& painter, const QRectF& circle)
{
    QPainterPath path;
    path.addEllipse(circle);
    painter.setClipPath(path, Qt::IntersectClip);
}

} // namespace

void AvatarPainter::paintImage(QPainter& painter, const QRectF& circle, const QImage& image, qreal opacity)
{
    if (image.isNull() || opacity <= 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    clipToCircle(painter, circle);
    painter.setOpacity(painter.opacity() * opacity);
    // Cover the circle: scale the shorter side to the diameter and centre the rest.
    const QSizeF scaled = QSizeF(image.size()).scaled(circle.size(), Qt::KeepAspectRatioByExpanding);
    const QRectF target(circle.center().x() - scaled.width() / 2, circle.center().y() - scaled.height() / 2,
                        scaled.width(), scaled.height());
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(target, image);
    painter.restore();
}

void AvatarPainter::paintPlaceholder(QPainter& painter, const QRectF& circle, const std::optional<QString>& name,
                                     const AppThemeData& theme, qreal opacity)
{
    if (opacity <= 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(painter.opacity() * opacity);
    const qreal size = circle.width();
    if (name && !name->isEmpty()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(AvatarRules::placeholderColor(*name));
        painter.drawEllipse(circle);
        QFont font = WidgetTheme::font(700, 0.4 * size, 0);
        font.setPixelSize(std::max(1, int(std::lround(0.4 * size))));
        painter.setFont(font);
        painter.setPen(component_colors::onFill());
        painter.drawText(circle, Qt::AlignCenter, AvatarRules::initials(*name));
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppColors::surface(theme));
        painter.drawEllipse(circle);
        const QRectF icon(circle.center().x() - size / 4, circle.center().y() - size / 4, size / 2, size / 2);
        SharedIcons::person(painter, icon, AppColors::textSecondary(theme));
    }
    painter.restore();
}

} // namespace zv
