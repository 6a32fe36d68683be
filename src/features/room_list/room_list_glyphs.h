#pragma once

#include "shared/widgets/icon_glyphs.h"

namespace zv::glyph {
// Icons of the room list beyond the shared set, by code point of the shipped icon font.
inline constexpr char16_t pushPin = 0xf10d;
inline constexpr char16_t groups = 0xe7ef;
inline constexpr char16_t notificationsOff = 0xe7f6;
inline constexpr char16_t add = 0xe145;
inline constexpr char16_t moreVert = 0xe5d4;
inline constexpr char16_t qrScanner = 0xf206;
inline constexpr char16_t assignment = 0xe85d;
inline constexpr char16_t cloudOff = 0xe2c1;
inline constexpr char16_t groupAdd = 0xe7f0;
inline constexpr char16_t personAdd = 0xe7fe;
inline constexpr char16_t cake = 0xe7e9;
inline constexpr char16_t forum = 0xe0bf;
inline constexpr char16_t doneAll = 0xe877;
inline constexpr char16_t markUnread = 0xf18a;
inline constexpr char16_t sort = 0xe164;
} // namespace zv::glyph
