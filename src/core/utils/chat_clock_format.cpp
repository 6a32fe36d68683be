#include "core/utils/chat_clock_format.h"

#include "core/preferences/chat_preferences_service.h"

using namespace Qt::StringLiterals;

namespace zv {

QString ChatClockFormat::clock(const QDateTime& time, bool twelveHour)
{
    const QTime local = time.toLocalTime().time();
    const QString minute = u"%1"_s.arg(local.minute(), 2, 10, QLatin1Char('0'));
    if (!twelveHour)
        return u"%1:%2"_s.arg(local.hour(), 2, 10, QLatin1Char('0')).arg(minute);
    const int hour = local.hour() % 12 == 0 ? 12 : local.hour() % 12;
    return u"%1:%2 %3"_s.arg(QString::number(hour), minute, local.hour() < 12 ? u"AM"_s : u"PM"_s);
}

QString ChatClockFormat::clockForActiveAccount(const QDateTime& time)
{
    return clockForActiveAccount(time, ChatPreferencesService::instance());
}

QString ChatClockFormat::clockForActiveAccount(const QDateTime& time, const ChatPreferencesService& preferences)
{
    return clock(time, preferences.current().twelveHourTime);
}

} // namespace zv
