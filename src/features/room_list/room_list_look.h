#pragma once

#include <QColor>

namespace zv::room_list_look {
// The fixed accents of the room list, the same in both themes.
inline const QColor amber(0xF5, 0x9E, 0x0B);
inline const QColor red(0xEF, 0x44, 0x44);
inline const QColor green(0x22, 0xC5, 0x5E);
inline const QColor blue(0x3B, 0x82, 0xF6);
} // namespace zv::room_list_look
