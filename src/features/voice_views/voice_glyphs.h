#pragma once

// Icons of the shipped icon font used by the voice views, by code point.
namespace zv::voiceglyph {
inline constexpr char16_t mic = 0xe029;
inline constexpr char16_t deleteIcon = 0xe872;
inline constexpr char16_t pause = 0xe034;
inline constexpr char16_t play = 0xe037;
inline constexpr char16_t stop = 0xe047;
inline constexpr char16_t send = 0xe163;
inline constexpr char16_t refresh = 0xe5d5;
inline constexpr char16_t folderOpen = 0xe2c8;
inline constexpr char16_t replay = 0xe042;
inline constexpr char16_t errorOutline = 0xe001;
inline constexpr char16_t subtitles = 0xe048;
} // namespace zv::voiceglyph
