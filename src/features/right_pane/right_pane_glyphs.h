#pragma once

namespace zv::panegl {

// Icons of the shipped icon font used by the right detail pane, by code point.
inline constexpr char16_t forum = 0xe0bf;
inline constexpr char16_t info = 0xe88e;
inline constexpr char16_t pin = 0xf10d;
inline constexpr char16_t search = 0xe8b6;
inline constexpr char16_t close = 0xe5cd;
inline constexpr char16_t back = 0xe5c4;
inline constexpr char16_t doneAll = 0xe877;
inline constexpr char16_t filter = 0xe152;
inline constexpr char16_t history = 0xe889;
inline constexpr char16_t reply = 0xe15e;
inline constexpr char16_t attach = 0xe226;
inline constexpr char16_t emoji = 0xe24e;
inline constexpr char16_t send = 0xe163;
inline constexpr char16_t chatBubble = 0xe0cb;
inline constexpr char16_t more = 0xe5d3;

} // namespace zv::panegl
