#pragma once

#include <QColor>

namespace zv::onboarding {

// The onboarding screen does not follow the app theme: it always draws on this fixed dark palette.
namespace palette {
inline const QColor background = QColor::fromRgb(0x0A, 0x12, 0x24);   // dark navy
inline const QColor circleBlue = QColor::fromRgb(0x25, 0x63, 0xEB, 64); // translucent backdrop circles
inline const QColor circleGreen = QColor::fromRgb(0x10, 0xB9, 0x81, 48);
inline const QColor card = QColor::fromRgb(0x1A, 0x25, 0x3A);           // dark blue-grey cards and sheet
inline const QColor cardRaised = QColor::fromRgb(0x24, 0x31, 0x4A);
inline const QColor hairline = QColor::fromRgb(0xFF, 0xFF, 0xFF, 26);
inline const QColor text = QColor::fromRgb(0xFF, 0xFF, 0xFF);
inline const QColor textMuted = QColor::fromRgb(0xFF, 0xFF, 0xFF, 184);
inline const QColor textFaint = QColor::fromRgb(0xFF, 0xFF, 0xFF, 120);
inline const QColor blue = QColor::fromRgb(0x3B, 0x82, 0xF6);
inline const QColor green = QColor::fromRgb(0x10, 0xB9, 0x81);
inline const QColor violet = QColor::fromRgb(0x8B, 0x5C, 0xF6);
inline const QColor barrier = QColor::fromRgb(0, 0, 0, 140);
} // namespace palette

// Glyphs of the icon font.
namespace glyph {
inline constexpr char16_t chatBubbleOutline = 0xe0cb;
inline constexpr char16_t shield = 0xe9e0;
inline constexpr char16_t sparkles = 0xe65f; // auto_awesome
inline constexpr char16_t business = 0xe0af;
inline constexpr char16_t arrowForward = 0xe5c8;
inline constexpr char16_t rocket = 0xeb9b; // rocket_launch
inline constexpr char16_t arrowDown = 0xe313;
inline constexpr char16_t checkCircle = 0xe86c;
inline constexpr char16_t person = 0xe7fd;
inline constexpr char16_t check = 0xe5ca;
inline constexpr char16_t bolt = 0xea0b;
inline constexpr char16_t lock = 0xe897;
inline constexpr char16_t key = 0xe73c;
inline constexpr char16_t globe = 0xe80b; // public
inline constexpr char16_t openInNew = 0xe89e;
} // namespace glyph

} // namespace zv::onboarding
