#include "core/time/micro_date_time.h"

#include <QRegularExpression>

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

MicroDateTime MicroDateTime::fromQDateTime(const QDateTime& value)
{
    return fromMicrosecondsSinceEpoch(value.toMSecsSinceEpoch() * 1000, value.timeSpec() == Qt::UTC);
}

std::optional<MicroDateTime> MicroDateTime::fromIso8601String(const QString& text)
{
    // year, month, day; hour, minute, second, fraction; zone letter or sign with hours and minutes.
    static const QRegularExpression pattern(uR"(^(\d{4})-?(\d\d)-?(\d\d))"
                                            uR"((?:[T ](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?)"
                                            uR"((?:([zZ])|([+-])(\d\d)(?::?(\d\d))?)?)?$)"_s);
    const auto match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    const auto number = [&match](int group) { return match.captured(group).toInt(); };
    const QDate date(number(1), number(2), number(3));
    const QTime time(number(4), number(5), number(6));
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    qint64 micros = 0;
    if (const QString fraction = match.captured(7); !fraction.isEmpty())
        micros = (fraction.left(6) + QString(6 - std::min<qsizetype>(6, fraction.size()), u'0')).toLongLong();
    const bool zoned = match.hasCaptured(8) || match.hasCaptured(9);
    QDateTime wall(date, time, zoned ? Qt::UTC : Qt::LocalTime);
    if (!wall.isValid())
        return std::nullopt;
    qint64 epochMicros = wall.toMSecsSinceEpoch() * 1000 + micros;
    if (match.hasCaptured(9)) {
        const qint64 offsetMinutes = number(10) * 60 + number(11);
        if (number(10) > 23 || number(11) > 59)
            return std::nullopt;
        const qint64 offset = offsetMinutes * 60 * 1'000'000;
        epochMicros += match.captured(9) == u"+"_s ? -offset : offset;
    }
    return fromMicrosecondsSinceEpoch(epochMicros, zoned);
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
