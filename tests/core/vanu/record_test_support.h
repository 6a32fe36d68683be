#pragma once

#include "core/time/micro_date_time.h"

#include <QString>

namespace zv::test {

// The clock the record readers fall back to for unreadable times.
inline const MicroDateTime kRecordNow = *MicroDateTime::fromIso8601String(QStringLiteral("2026-12-28T10:00:00.000Z"));

inline MicroDateTime at(const char* iso)
{
    return *MicroDateTime::fromIso8601String(QString::fromLatin1(iso));
}

} // namespace zv::test
