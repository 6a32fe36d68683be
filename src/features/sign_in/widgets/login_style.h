#pragma once

#include <QColor>

namespace zv::sign_in {

// The fixed colours of the sign-on cards and notices; everything else follows the theme.
namespace palette {
inline const QColor organisationStart = QColor::fromRgb(0x25, 0x63, 0xEB); // blue
inline const QColor organisationEnd = QColor::fromRgb(0x4F, 0x46, 0xE5);   // indigo
inline const QColor publicCard = QColor::fromRgb(0x1E, 0x29, 0x3B);
inline const QColor publicOutline = QColor::fromRgb(0x7D, 0xD3, 0xFC);
inline const QColor publicSubtitle = QColor::fromRgb(0x94, 0xA3, 0xB8);
inline const QColor noticeBlue = QColor::fromRgb(0x3B, 0x82, 0xF6);
inline const QColor noticeDarkFill = QColor::fromRgb(0x17, 0x25, 0x54);
inline const QColor noticeLightFill = QColor::fromRgb(0xEF, 0xF6, 0xFF);
inline const QColor noticeDarkText = QColor::fromRgb(0xBF, 0xDB, 0xFE);
inline const QColor noticeLightText = QColor::fromRgb(0x1E, 0x3A, 0x8A);
inline const QColor circleBlue = QColor::fromRgb(0x3B, 0x82, 0xF6);
inline const QColor white = QColor::fromRgb(0xFF, 0xFF, 0xFF);
} // namespace palette

// Glyphs of the icon font.
namespace glyph {
inline constexpr char16_t arrowBack = 0xe5c4;
inline constexpr char16_t arrowForward = 0xe5c8;
inline constexpr char16_t language = 0xe894;
inline constexpr char16_t dns = 0xe875;
inline constexpr char16_t search = 0xe8b6;
inline constexpr char16_t checkCircle = 0xe86c;
inline constexpr char16_t check = 0xe5ca;
inline constexpr char16_t person = 0xe7fd;
inline constexpr char16_t lock = 0xe897;
inline constexpr char16_t visibility = 0xe8f4;
inline constexpr char16_t visibilityOff = 0xe8f5;
inline constexpr char16_t expandMore = 0xe5cf;
inline constexpr char16_t expandLess = 0xe5ce;
inline constexpr char16_t helpOutline = 0xe8fd;
inline constexpr char16_t verifiedUser = 0xe8e8;
inline constexpr char16_t globe = 0xe80b;
inline constexpr char16_t chevronRight = 0xe5cc;
inline constexpr char16_t info = 0xe88e;
} // namespace glyph

} // namespace zv::sign_in
