#include "features/shortcuts/widgets/shortcut_glyphs.h"

#include "core/theme/icon_glyph.h"

#include "core/theme/app_fonts.h"

#include <QPainter>

namespace zv::shortcuts {

QFont iconFont(int pixelSize)
{
    return iconGlyphFont(pixelSize);
}

void drawGlyph(QPainter& painter, const QRectF& box, char16_t glyph, const QColor& color, int pixelSize)
{
    drawIconGlyph(painter, box, glyph, color, pixelSize);
}

} // namespace zv::shortcuts
