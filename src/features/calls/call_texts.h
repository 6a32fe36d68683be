#pragma once

#include <QString>

namespace zv {

// The talk time as the call screens show it: minutes and seconds ("00:07", "59:59"), from one hour on hours,
// minutes and seconds ("01:00:00"), each part at least two digits.
QString formatCallDuration(qint64 seconds);

// The first character of a name upper-cased, "?" for an empty name: what a call avatar shows without a picture.
QString callAvatarInitial(const QString& name);

} // namespace zv
