#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>

class QPainter;

namespace zv {

// Icons of the shell drawn from the shipped icon font by code point, so they scale and take any colour.
namespace glyph {
inline constexpr char16_t chatBubble = 0xe0ca;
inline constexpr char16_t chatBubbleOutline = 0xe0cb;
inline constexpr char16_t contacts = 0xe0ba;
inline constexpr char16_t contactPage = 0xf22e;
inline constexpr char16_t dynamicFeed = 0xea14;
inline constexpr char16_t explore = 0xe87a;
inline constexpr char16_t person = 0xe7fd;
inline constexpr char16_t personOutline = 0xe7ff;
inline constexpr char16_t settings = 0xe8b8;
inline constexpr char16_t search = 0xe8b6;
inline constexpr char16_t chevronRight = 0xe5cc;
inline constexpr char16_t logout = 0xe9ba;
inline constexpr char16_t switchAccount = 0xe9ed;
inline constexpr char16_t palette = 0xe40a;
inline constexpr char16_t style = 0xe41d;
inline constexpr char16_t language = 0xe894;
inline constexpr char16_t translate = 0xe8e2;
inline constexpr char16_t keyboard = 0xe312;
inline constexpr char16_t tune = 0xe429;
inline constexpr char16_t notifications = 0xe7f5;
inline constexpr char16_t smartToy = 0xf06c;
inline constexpr char16_t lock = 0xe897;
inline constexpr char16_t devices = 0xe1b1;
inline constexpr char16_t shield = 0xe9e0;
inline constexpr char16_t password = 0xf042;
inline constexpr char16_t cleaningServices = 0xf0ff;
inline constexpr char16_t backup = 0xe864;
inline constexpr char16_t infoOutline = 0xe88f;
inline constexpr char16_t helpOutline = 0xe8fd;
inline constexpr char16_t bugReport = 0xe868;
} // namespace glyph

QFont materialIconFont(int pixelSize);
void drawMaterialGlyph(QPainter& painter, const QRectF& box, char16_t glyph, const QColor& color, int pixelSize);

} // namespace zv
