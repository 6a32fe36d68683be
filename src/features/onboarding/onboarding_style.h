#pragma once

#include "shared/widgets/icon_glyphs.h"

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

} // namespace zv::onboarding
