#pragma once

namespace zv {

// Icons of the shipped icon font used by the call screens and the call history, by code point.
namespace callglyph {
inline constexpr char16_t arrowBack = 0xe5c4;
inline constexpr char16_t arrowDown = 0xe313;
inline constexpr char16_t call = 0xe0b0;
inline constexpr char16_t callEnd = 0xe0b1;
inline constexpr char16_t chat = 0xe0b7;
inline constexpr char16_t flipCamera = 0xe3bb;
inline constexpr char16_t headset = 0xe310;
inline constexpr char16_t message = 0xe0c9;
inline constexpr char16_t mic = 0xe029;
inline constexpr char16_t micOff = 0xe02b;
inline constexpr char16_t moreVert = 0xe5d4;
inline constexpr char16_t personAdd = 0xe7fe;
inline constexpr char16_t phone = 0xe0cd;
inline constexpr char16_t schedule = 0xe8b5;
inline constexpr char16_t screenShare = 0xe0e2;
inline constexpr char16_t speed = 0xe9e4;
inline constexpr char16_t stopScreenShare = 0xe0e3;
inline constexpr char16_t verifiedUser = 0xe8e8;
inline constexpr char16_t videocam = 0xe04b;
inline constexpr char16_t videocamOff = 0xe04c;
inline constexpr char16_t volumeDown = 0xe04d;
inline constexpr char16_t volumeOff = 0xe04f;
inline constexpr char16_t volumeUp = 0xe050;
inline constexpr char16_t speaker = 0xe32d;
inline constexpr char16_t chatBubble = 0xe0ca;
} // namespace callglyph

} // namespace zv
