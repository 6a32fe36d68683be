#pragma once

namespace zv::composerglyph {

// Icons of the shipped icon font used by the composer's sheets and mention box, by code point.
inline constexpr char16_t campaign = 0xef49;
inline constexpr char16_t keyboard = 0xe312;
inline constexpr char16_t close = 0xe5cd;
inline constexpr char16_t favorite = 0xe87d;
inline constexpr char16_t bolt = 0xea0b;
inline constexpr char16_t send = 0xe163;
inline constexpr char16_t textFormat = 0xe165;
inline constexpr char16_t formatBold = 0xe238;
inline constexpr char16_t formatItalic = 0xe23f;
inline constexpr char16_t strikethrough = 0xe257;
inline constexpr char16_t code = 0xe86f;
inline constexpr char16_t dataObject = 0xead3;
inline constexpr char16_t formatQuote = 0xe244;
inline constexpr char16_t listBulleted = 0xe241;
inline constexpr char16_t link = 0xe157;

} // namespace zv::composerglyph
