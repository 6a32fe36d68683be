#include "features/onboarding/widgets/onboarding_painting.h"

#include "core/theme/icon_glyph.h"

#include "core/theme/app_fonts.h"
#include "shared/widgets/widget_theme.h"

#include <QPainter>
#include <QPainterPath>

namespace zv::onboarding {

QFont textFont(int weight, double size, double letterSpacing)
{
    return WidgetTheme::font(weight, size, letterSpacing);
}

QFont iconFont(int pixelSize)
{
    return iconGlyphFont(pixelSize);
}

void drawGlyph(QPainter& painter, const QRectF& box, char16_t glyph, const QColor& color, int pixelSize)
{
    drawIconGlyph(painter, box, glyph, color, pixelSize);
}

void paintGlow(QPainter& painter, const QRectF& box, qreal radius, const QColor& color, qreal spread)
{
    constexpr int kLayers = 8;
    painter.save();
    painter.setPen(Qt::NoPen);
    for (int i = kLayers; i >= 1; --i) {
        const qreal grow = spread * i / kLayers;
        QPainterPath layer;
        layer.addRoundedRect(box.adjusted(-grow, -grow, grow, grow), radius + grow, radius + grow);
        QColor shade = color;
        shade.setAlphaF(float(color.alphaF() / kLayers));
        painter.fillPath(layer, shade);
    }
    painter.restore();
}

} // namespace zv::onboarding
