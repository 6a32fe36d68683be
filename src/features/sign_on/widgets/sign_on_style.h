#pragma once

#include "shared/widgets/icon_glyphs.h"

#include <QColor>

namespace zv::sign_on {

// The failure red of the sign-on screens.
inline constexpr QRgb kFailureRed = 0xFFEF4444;

} // namespace zv::sign_on
