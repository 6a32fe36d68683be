#pragma once

#include "shared/widgets/icon_glyphs.h"

#include <QColor>
#include <QWidget>

namespace zv {

// Marks of the icon font that only the verification screens use.
namespace verification_glyph {
inline constexpr char16_t laptop = 0xe31e;
inline constexpr char16_t smartphone = 0xe32c;
inline constexpr char16_t desktop = 0xe30c;
inline constexpr char16_t emoji = 0xea22;
inline constexpr char16_t qrScanner = 0xf206;
inline constexpr char16_t camera = 0xe412;
} // namespace verification_glyph

// One icon of the icon font, `pixelSize` high, in `color`; optionally on a filled circle.
class GlyphMark : public QWidget
{
public:
    GlyphMark(char16_t glyph, int pixelSize, QColor color, QWidget* parent = nullptr, QColor circle = QColor());

    char16_t glyph() const { return glyph_; }
    void setColor(QColor color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    char16_t glyph_;
    int pixelSize_;
    QColor color_;
    QColor circle_;
};

} // namespace zv
