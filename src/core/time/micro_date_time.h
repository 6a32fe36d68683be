#pragma once

#include <QDateTime>
#include <QString>

#include <chrono>
#include <compare>
#include <optional>

namespace zv {

// A point in time kept to the microsecond, read as local time or as UTC. QDateTime stops at milliseconds;
// log entries and the texts written from them keep microseconds.
class MicroDateTime
{
public:
    MicroDateTime() = default;
    MicroDateTime(std::chrono::sys_time<std::chrono::microseconds> instant, bool utc);

    static MicroDateTime nowLocal();
    static MicroDateTime fromMicrosecondsSinceEpoch(qint64 micros, bool utc = false);
    // The same instant; a UTC value stays UTC, any other is read as local time.
    static MicroDateTime fromQDateTime(const QDateTime& value);
    // An ISO 8601 date or date-time: the date alone, or with "T" or a space before the time; minutes and
    // seconds optional; a fraction after "." or "," (kept to the microsecond); the basic forms without
    // separators; then "Z" or a +hh[:mm] offset (the value is then an instant, held in UTC), or nothing (local
    // wall-clock time). None for anything else or a date or time that does not exist.
    static std::optional<MicroDateTime> fromIso8601String(const QString& text);

    qint64 microsecondsSinceEpoch() const { return micros_; }
    bool isUtc() const { return utc_; }
    // 0-999: the part below the millisecond.
    int microsecond() const;

    // Millisecond precision, in the zone this value is read in.
    QDateTime toQDateTime() const;

    // "2024-03-05T09:07:03.123", then the three microsecond digits only when they are not zero, then "Z" for UTC.
    QString toIso8601String() const;

    std::chrono::microseconds operator-(const MicroDateTime& earlier) const
    {
        return std::chrono::microseconds(micros_ - earlier.micros_);
    }
    MicroDateTime operator+(std::chrono::microseconds step) const
    {
        return fromMicrosecondsSinceEpoch(micros_ + step.count(), utc_);
    }
    friend bool operator==(const MicroDateTime&, const MicroDateTime&) = default;

private:
    qint64 micros_ = 0;
    bool utc_ = false;
};

} // namespace zv
