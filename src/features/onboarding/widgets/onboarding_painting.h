#pragma once

#include "core/theme/vanu_colors.h"

#include <QColor>
#include <QFont>
#include <QRectF>

class QPainter;

namespace zv::onboarding {

// A font of the type scale in the font family in force, scaled by the user's text size.
QFont textFont(int weight, double size, double letterSpacing = 0);
QFont iconFont(int pixelSize);
void drawGlyph(QPainter& painter, const QRectF& box, char16_t glyph, const QColor& color, int pixelSize);

// A soft glow (or shadow) of `color` around a rounded rectangle, spread over `spread` pixels.
void paintGlow(QPainter& painter, const QRectF& box, qreal radius, const QColor& color, qreal spread);

} // namespace zv::onboarding
