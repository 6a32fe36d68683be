#pragma once

#include <QColor>
#include <QWidget>

namespace zv {

// Icons of the shipped icon font that the media send views draw.
namespace media_send_glyph {
inline constexpr char16_t schedule = 0xe8b5;
inline constexpr char16_t errorOutline = 0xe001;
inline constexpr char16_t image = 0xe3f4;
inline constexpr char16_t videocam = 0xe04b;
inline constexpr char16_t musicNote = 0xe405;
inline constexpr char16_t description = 0xe873;
inline constexpr char16_t insertDriveFile = 0xe24d;
inline constexpr char16_t playArrow = 0xe037;
inline constexpr char16_t brokenImage = 0xe3ad;
inline constexpr char16_t deleteOutline = 0xe92e;
inline constexpr char16_t send = 0xe163;
inline constexpr char16_t notes = 0xe26c;
inline constexpr char16_t close = 0xe5cd;
} // namespace media_send_glyph

// One icon of the icon font, centred in the widget, in a colour; draws nothing for glyph 0.
class GlyphWidget final : public QWidget
{
public:
    GlyphWidget(char16_t glyph, int pixelSize, QColor color, QWidget* parent = nullptr);

    void setGlyph(char16_t glyph, QColor color);
    char16_t glyph() const { return glyph_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    char16_t glyph_;
    int pixelSize_;
    QColor color_;
};

} // namespace zv
