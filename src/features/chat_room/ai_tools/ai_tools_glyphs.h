#pragma once

namespace zv::aiglyph {

// Icons of the shipped icon font used by the room's AI tools and call dialogs, by code point.
inline constexpr char16_t sparkles = 0xe65f;
inline constexpr char16_t lightbulb = 0xe0f0;
inline constexpr char16_t copy = 0xe14d;
inline constexpr char16_t send = 0xe163;
inline constexpr char16_t settings = 0xe8b8;
inline constexpr char16_t openInNew = 0xe89e;
inline constexpr char16_t link = 0xe157;
inline constexpr char16_t call = 0xe0b0;
inline constexpr char16_t videocam = 0xe04b;
inline constexpr char16_t volumeUp = 0xe050;
inline constexpr char16_t chatBubble = 0xe0cb;
inline constexpr char16_t summarize = 0xf071;
inline constexpr char16_t editNote = 0xe745;
inline constexpr char16_t translate = 0xe8e2;
inline constexpr char16_t questionAnswer = 0xe8af;
inline constexpr char16_t psychology = 0xea4a;
inline constexpr char16_t info = 0xe88e;
inline constexpr char16_t errorOutline = 0xe001;
inline constexpr char16_t close = 0xe5cd;
inline constexpr char16_t history = 0xe889;

} // namespace zv::aiglyph
