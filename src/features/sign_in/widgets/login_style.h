#pragma once

#include "shared/widgets/icon_glyphs.h"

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

} // namespace zv::sign_in
