#include "core/time/relative_time.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

struct Wording
{
    QString justNow;
    QString aMinute;
    QString minutes; // %1: the count
    QString anHour;
    QString hours;
    QString aDay;
    QString days;
    QString aMonth;
    QString months;
    QString aYear;
    QString years;
    QString suffix; // after every text but justNow
};

const Wording& wordingOf(RelativeTimeStyle style)
{
    static const Wording kLong{u"vừa xong"_s, u"một phút"_s, u"%1 phút"_s, u"khoảng một giờ"_s, u"%1 giờ"_s,
                               u"một ngày"_s, u"%1 ngày"_s, u"khoảng một tháng"_s, u"%1 tháng"_s,
                               u"khoảng một năm"_s, u"%1 năm"_s, u" trước"_s};
    static const Wording kShort{u"vừa xong"_s, u"1 phút"_s, u"%1 phút"_s, u"1 giờ"_s, u"%1 giờ"_s, u"1 ngày"_s,
                                u"%1 ngày"_s, u"1 tháng"_s, u"%1 tháng"_s, u"1 năm"_s, u"%1 năm"_s, QString()};
    return style == RelativeTimeStyle::viShort ? kShort : kLong;
}

qint64 whole(double value)
{
    return qint64(std::floor(value));
}

} // namespace

QString formatRelativeTime(qint64 timeMs, qint64 nowMs, RelativeTimeStyle style)
{
    const Wording& words = wordingOf(style);
    const double seconds = double(qMax<qint64>(0, nowMs - timeMs)) / 1000.0;
    const double minutes = seconds / 60.0;
    const double hours = minutes / 60.0;
    const double days = hours / 24.0;
    const double months = days / 30.0;
    const double years = days / 365.0;

    QString text;
    if (seconds < 45)
        return words.justNow;
    if (seconds < 90)
        text = words.aMinute;
    else if (minutes < 45)
        text = words.minutes.arg(whole(minutes));
    else if (minutes < 90)
        text = words.anHour;
    else if (hours < 24)
        text = words.hours.arg(whole(hours));
    else if (hours < 48)
        text = words.aDay;
    else if (days < 30)
        text = words.days.arg(whole(days));
    else if (days < 60)
        text = words.aMonth;
    else if (days < 365)
        text = words.months.arg(whole(months));
    else if (years < 2)
        text = words.aYear;
    else
        text = words.years.arg(whole(years));
    return text + words.suffix;
}

} // namespace zv
