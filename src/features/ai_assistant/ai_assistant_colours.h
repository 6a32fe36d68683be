#pragma once

#include <QColor>

namespace zv::ai_colours {

// The fixed marks of the assistant: errors and destructive actions, the reading mark and the set-up notice.
inline const QColor red{0xEF4444};
inline const QColor amber{0xF59E0B};

} // namespace zv::ai_colours
