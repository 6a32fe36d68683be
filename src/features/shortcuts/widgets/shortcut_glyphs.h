#pragma once

#include "core/theme/vanu_colors.h"

#include <QColor>
#include <QFont>
#include <QRectF>

class QPainter;

namespace zv::shortcuts {

// Glyphs of the icon font the help draws with.
namespace glyph {
inline constexpr char16_t keyboard = 0xe312;
inline constexpr char16_t close = 0xe5cd;
inline constexpr char16_t lightbulb = 0xe90f; // outlined bulb
} // namespace glyph

QFont iconFont(int pixelSize);
void drawGlyph(QPainter& painter, const QRectF& box, char16_t glyph, const QColor& color, int pixelSize);

} // namespace zv::shortcuts
