#include "shared/widgets/scaffold/material_glyph.h"

#include "core/theme/icon_glyph.h"

#include "core/theme/app_fonts.h"

#include <QPainter>

namespace zv {

QFont materialIconFont(int pixelSize)
{
    return iconGlyphFont(pixelSize);
}

void drawMaterialGlyph(QPainter& painter, const QRectF& box, char16_t glyph, const QColor& color, int pixelSize)
{
    drawIconGlyph(painter, box, glyph, color, pixelSize);
}

} // namespace zv
