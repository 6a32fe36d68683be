#include "features/media_send/media_send_glyphs.h"

#include "core/theme/icon_glyph.h"

#include <QPainter>

namespace zv {

GlyphWidget::GlyphWidget(char16_t glyph, int pixelSize, QColor color, QWidget* parent)
    : QWidget(parent), glyph_(glyph), pixelSize_(pixelSize), color_(color)
{
    setFixedSize(pixelSize, pixelSize);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void GlyphWidget::setGlyph(char16_t glyph, QColor color)
{
    glyph_ = glyph;
    color_ = color;
    update();
}

void GlyphWidget::paintEvent(QPaintEvent*)
{
    if (!glyph_)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    drawIconGlyph(painter, QRectF(rect()), glyph_, color_, pixelSize_);
}

} // namespace zv
