#pragma once

#include "shared/widgets/icon_glyphs.h"

namespace zv::media_glyph {

// Icons of the shipped icon font the media viewer needs beyond the shared set.
inline constexpr char16_t cloudOff = 0xe2c1;
inline constexpr char16_t contentCopy = 0xe14d;
inline constexpr char16_t download = 0xf090;
inline constexpr char16_t movie = 0xe02c;
inline constexpr char16_t pause = 0xe034;
inline constexpr char16_t playArrow = 0xe037;
inline constexpr char16_t playCircle = 0xe1c4;
inline constexpr char16_t rotateRight = 0xe41a;
inline constexpr char16_t share = 0xe80d;
inline constexpr char16_t videoFile = 0xeb87;
inline constexpr char16_t videocam = 0xe04b;
inline constexpr char16_t volumeOff = 0xe04f;
inline constexpr char16_t volumeUp = 0xe050;

} // namespace zv::media_glyph
