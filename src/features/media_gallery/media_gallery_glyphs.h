#pragma once

// Icons of the shipped icon font that the room archive draws, by code point.
namespace zv::media_gallery::glyph {
inline constexpr char16_t image = 0xe3f4;
inline constexpr char16_t videocam = 0xe04b;
inline constexpr char16_t play = 0xe037;
inline constexpr char16_t link = 0xe157;
inline constexpr char16_t linkOff = 0xe16f;
inline constexpr char16_t copy = 0xe14d;
inline constexpr char16_t openInNew = 0xe89e;
inline constexpr char16_t lock = 0xe897;
inline constexpr char16_t checkCircle = 0xe86c;
inline constexpr char16_t unchecked = 0xe836;
inline constexpr char16_t schedule = 0xe8b5;
inline constexpr char16_t notes = 0xe26c;
inline constexpr char16_t photoLibrary = 0xe413;
inline constexpr char16_t folder = 0xe2c7;
inline constexpr char16_t ballot = 0xe172;
inline constexpr char16_t task = 0xe2e6;
inline constexpr char16_t close = 0xe5cd;
} // namespace zv::media_gallery::glyph
