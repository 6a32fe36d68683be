#pragma once

#include "shared/widgets/icon_glyphs.h"

namespace zv::contacts_glyph {

// Icons of the shipped icon font the contact screens draw beyond the shared ones.
inline constexpr char16_t personAdd = 0xe7fe;
inline constexpr char16_t personSearch = 0xf106;
inline constexpr char16_t people = 0xe7fb;
inline constexpr char16_t groups = 0xf233;
inline constexpr char16_t groupAdd = 0xe7f0;
inline constexpr char16_t sort = 0xe164;
inline constexpr char16_t qrCodeScanner = 0xf206;
inline constexpr char16_t cake = 0xe7e9;
inline constexpr char16_t moreVert = 0xe5d4;
inline constexpr char16_t cancel = 0xe5c9;
inline constexpr char16_t share = 0xe80d;
inline constexpr char16_t contentCopy = 0xe14d;
inline constexpr char16_t contactPhone = 0xe0cf;

} // namespace zv::contacts_glyph
