#include "features/shortcuts/widgets/shortcut_glyphs.h"

#include "core/theme/app_fonts.h"

#include <QPainter>

namespace zv::shortcuts {

QFont iconFont(int pixelSize)
{
    QFont font(AppFonts::iconFontFamily());
    font.setPixelSize(pixelSize);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

void drawGlyph(QPainter& painter, const QRectF& box, char16_t glyph, const QColor& color, int pixelSize)
{
    painter.save();
    painter.setFont(iconFont(pixelSize));
    painter.setPen(color);
    painter.drawText(box, Qt::AlignCenter, QString(QChar(glyph)));
    painter.restore();
}

} // namespace zv::shortcuts
