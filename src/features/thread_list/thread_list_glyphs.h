#pragma once

namespace zv::threadglyph {

// Icons of the shipped icon font the thread list draws.
inline constexpr char16_t forum = 0xe0bf;
inline constexpr char16_t doneAll = 0xe877;
inline constexpr char16_t filterList = 0xe152;
inline constexpr char16_t history = 0xe889;

} // namespace zv::threadglyph
