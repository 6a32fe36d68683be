#pragma once

namespace zv::chatglyph {

// Icons of the shipped icon font used by the conversation screen, by code point.
inline constexpr char16_t arrowBack = 0xe5c4;
inline constexpr char16_t article = 0xef42;
inline constexpr char16_t call = 0xe0b0;
inline constexpr char16_t check = 0xe5ca;
inline constexpr char16_t close = 0xe5cd;
inline constexpr char16_t deleteOutline = 0xe92e;
inline constexpr char16_t dynamicFeed = 0xea14;
inline constexpr char16_t eventNote = 0xe616;
inline constexpr char16_t forum = 0xe0bf;
inline constexpr char16_t groupAdd = 0xe7f0;
inline constexpr char16_t history = 0xe889;
inline constexpr char16_t info = 0xe88e;
inline constexpr char16_t lock = 0xe897;
inline constexpr char16_t moreVert = 0xe5d4;
inline constexpr char16_t pushPin = 0xf10d;
inline constexpr char16_t search = 0xe8b6;
inline constexpr char16_t smartToy = 0xf06c;
inline constexpr char16_t videocam = 0xe04b;
inline constexpr char16_t wavingHand = 0xe766;
inline constexpr char16_t arrowDownward = 0xe5db;

} // namespace zv::chatglyph
