#pragma once

namespace zv::bubble_glyph {

// Icons of the shipped icon font that the conversation rows draw, by code point.
inline constexpr char16_t personAdd = 0xe7fe;
inline constexpr char16_t personRemove = 0xef66;
inline constexpr char16_t badge = 0xea67;
inline constexpr char16_t info = 0xe88e;
inline constexpr char16_t reply = 0xe15e;
inline constexpr char16_t file = 0xe24d;
inline constexpr char16_t download = 0xf090;
inline constexpr char16_t sparkles = 0xe65f; // auto_awesome
inline constexpr char16_t locationOn = 0xe0c8;
inline constexpr char16_t openInNew = 0xe89e;
inline constexpr char16_t block = 0xe14b;
inline constexpr char16_t lock = 0xe897;
inline constexpr char16_t key = 0xe73c;
inline constexpr char16_t error = 0xe000;
inline constexpr char16_t schedule = 0xe8b5;
inline constexpr char16_t done = 0xe876;
inline constexpr char16_t doneAll = 0xe877;
inline constexpr char16_t forum = 0xe0bf;
inline constexpr char16_t call = 0xe0b0;
inline constexpr char16_t poll = 0xe801;
inline constexpr char16_t task = 0xe2e6;
inline constexpr char16_t image = 0xe3f4;
inline constexpr char16_t videocam = 0xe04b;
inline constexpr char16_t mic = 0xe029;

} // namespace zv::bubble_glyph
