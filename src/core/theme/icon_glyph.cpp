#include "core/theme/icon_glyph.h"

#include "core/theme/app_fonts.h"

#include <QPainter>

namespace zv {

QFont iconGlyphFont(int pixelSize)
{
    QFont font(AppFonts::iconFontFamily());
    font.setPixelSize(pixelSize);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

void drawIconGlyph(QPainter& painter, const QRectF& box, char16_t glyph, const QColor& color, int pixelSize)
{
    painter.save();
    painter.setFont(iconGlyphFont(pixelSize));
    painter.setPen(color);
    painter.drawText(box, Qt::AlignCenter, QString(QChar(glyph)));
    painter.restore();
}

} // namespace zv
