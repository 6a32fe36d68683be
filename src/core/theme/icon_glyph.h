#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>

class QPainter;

namespace zv {

// The shipped icon font at a pixel size, unhinted so that glyphs keep their drawn shape at every size.
QFont iconGlyphFont(int pixelSize);

// Draws one icon of the shipped icon font, by code point, centred in `box` in `color`.
void drawIconGlyph(QPainter& painter, const QRectF& box, char16_t glyph, const QColor& color, int pixelSize);

} // namespace zv
