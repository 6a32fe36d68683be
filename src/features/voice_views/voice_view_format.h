#pragma once

#include <QString>
#include <QtGlobal>

namespace zv {

// The timer text of the voice views: minutes within the hour and seconds within the minute, two digits each
// ("00:07", "04:59"); nothing negative.
QString formatVoiceClock(qint64 ms);

} // namespace zv
