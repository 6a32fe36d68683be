#pragma once

#include <QString>
#include <QtGlobal>

namespace zv {

// The wordings of a relative time in Vietnamese: the long form ("5 phút trước", "một ngày trước") of the room
// list and the starred messages, and the short form ("5 phút", "1 ngày") of search hits and pinned cards.
enum class RelativeTimeStyle { vi, viShort };

// How long ago `timeMs` was at `nowMs` (both milliseconds since the epoch), in whole units: under 45 s "just now", under 90 s one minute, under 45 min minutes, under 90 min one hour,
// under 24 h hours, under 48 h one day, under 30 days days, under 60 days one month, under a year months,
// under two years one year, then years. A time in the future counts as now.
QString formatRelativeTime(qint64 timeMs, qint64 nowMs, RelativeTimeStyle style);

} // namespace zv
