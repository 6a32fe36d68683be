#include "core/time/micro_date_time.h"

using namespace Qt::StringLiterals;

namespace zv {

namespace {

// Floor division: -1 µs is 1969-12-31T23:59:59.999999, not 00:00:00.000001 before the epoch.
qint64 floorDiv(qint64 value, qint64 divisor)
{
    qint64 quotient = value / divisor;
    if ((value % divisor != 0) && ((value < 0) != (divisor < 0)))
        --quotient;
    return quotient;
}

} // namespace

MicroDateTime::MicroDateTime(std::chrono::sys_time<std::chrono::microseconds> instant, bool utc)
    : micros_(instant.time_since_epoch().count())
    , utc_(utc)
{
}

MicroDateTime MicroDateTime::nowLocal()
{
    return MicroDateTime(std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now()),
        false);
}

MicroDateTime MicroDateTime::fromMicrosecondsSinceEpoch(qint64 micros, bool utc)
{
    MicroDateTime value;
    value.micros_ = micros;
    value.utc_ = utc;
    return value;
}

int MicroDateTime::microsecond() const
{
    return int(micros_ - floorDiv(micros_, 1000) * 1000);
}

QDateTime MicroDateTime::toQDateTime() const
{
    return QDateTime::fromMSecsSinceEpoch(floorDiv(micros_, 1000), utc_ ? Qt::UTC : Qt::LocalTime);
}

QString MicroDateTime::toIso8601String() const
{
    QString text = toQDateTime().toString(u"yyyy-MM-ddTHH:mm:ss.zzz"_s);
    if (const int micro = microsecond(); micro != 0)
        text += u"%1"_s.arg(micro, 3, 10, QLatin1Char('0'));
    if (utc_)
        text += u'Z';
    return text;
}

} // namespace zv
