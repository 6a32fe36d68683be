#include "shared/widgets/scaffold/material_glyph.h"

#include "core/theme/app_fonts.h"

#include <QPainter>

namespace zv {

QFont materialIconFont(int pixelSize)
{
    QFont font(AppFonts::iconFontFamily());
    font.setPixelSize(pixelSize);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

void drawMaterialGlyph(QPainter& painter, const QRectF& box, char16_t glyph, const QColor& color, int pixelSize)
{
    painter.save();
    painter.setFont(materialIconFont(pixelSize));
    painter.setPen(color);
    painter.drawText(box, Qt::AlignCenter, QString(QChar(glyph)));
    painter.restore();
}

} // namespace zv
