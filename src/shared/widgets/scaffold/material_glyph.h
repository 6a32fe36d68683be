#pragma once

#include "shared/widgets/icon_glyphs.h"

#include <QColor>
#include <QFont>
#include <QRectF>

class QPainter;

namespace zv {

QFont materialIconFont(int pixelSize);
void drawMaterialGlyph(QPainter& painter, const QRectF& box, char16_t glyph, const QColor& color, int pixelSize);

} // namespace zv
