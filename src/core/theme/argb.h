#pragma once

#include <QColor>

namespace zv {

// A colour from a 0xAARRGGBB value, the way the theme tables write their colours.
inline QColor argb(QRgb value)
{
    return QColor::fromRgba(value);
}

} // namespace zv
