#include "features/security_verification/widgets/verification_glyphs.h"

#include "core/theme/icon_glyph.h"

#include <QPainter>

namespace zv {

GlyphMark::GlyphMark(char16_t glyph, int pixelSize, QColor color, QWidget* parent, QColor circle)
    : QWidget(parent), glyph_(glyph), pixelSize_(pixelSize), color_(color), circle_(circle)
{
    const int side = circle_.isValid() ? pixelSize * 2 : pixelSize + 4;
    setFixedSize(side, side);
}

void GlyphMark::setColor(QColor color)
{
    color_ = color;
    update();
}

void GlyphMark::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (circle_.isValid()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(circle_);
        painter.drawEllipse(rect());
    }
    drawIconGlyph(painter, rect(), glyph_, color_, pixelSize_);
}

} // namespace zv
