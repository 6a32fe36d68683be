#pragma once

namespace zv::threadglyph {

// Icons of the shipped icon font used by the thread composer, reply list and summary bar, by code point.
inline constexpr char16_t attachFile = 0xe226;
inline constexpr char16_t audiotrack = 0xe3a1;
inline constexpr char16_t close = 0xe5cd;
inline constexpr char16_t description = 0xe873;
inline constexpr char16_t download = 0xe2c4;
inline constexpr char16_t emoji = 0xe24e;
inline constexpr char16_t forum = 0xe0bf;
inline constexpr char16_t image = 0xe3f4;
inline constexpr char16_t reply = 0xe15e;
inline constexpr char16_t send = 0xe163;
inline constexpr char16_t videocam = 0xe04b;

} // namespace zv::threadglyph
