#include "features/right_pane/thread_pane_texts.h"

#include "core/theme/app_colors.h"

#include <QLocale>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

QString todayWord(L10n::Language language)
{
    return L10n::pickFor(language, u"Hôm nay"_s, u"Today"_s, u"ថ្ងៃនេះ"_s, u"今天"_s);
}

QString yesterdayWord(L10n::Language language)
{
    return L10n::pickFor(language, u"Hôm qua"_s, u"Yesterday"_s, u"ម្សិលមិញ"_s, u"昨天"_s);
}

QString twoDigits(int value)
{
    return u"%1"_s.arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

QString formatThreadListItemDate(const QDateTime& time, const QDateTime& now, L10n::Language language)
{
    const QDateTime local = time.toLocalTime();
    const QDate day = local.date();
    const QDate today = now.toLocalTime().date();
    if (day == today) {
        const int hour = local.time().hour();
        const int shown = hour % 12 == 0 ? 12 : hour % 12;
        return u"%1:%2 %3"_s.arg(shown).arg(twoDigits(local.time().minute()), hour < 12 ? u"AM"_s : u"PM"_s);
    }
    if (day == today.addDays(-1))
        return yesterdayWord(language);
    const QLocale locale = L10n::localeFor(language);
    const QString month = locale.monthName(day.month(), QLocale::ShortFormat);
    if (month.isEmpty())
        return u"%1/%2"_s.arg(day.month()).arg(day.day());
    if (language == L10n::Language::en)
        return u"%1 %2"_s.arg(month).arg(day.day());
    if (language == L10n::Language::zh)
        return u"%1%2日"_s.arg(month).arg(day.day());
    return u"%1 %2"_s.arg(day.day()).arg(month);
}

QString formatThreadDateHeader(const QDateTime& time, const QDateTime& now, L10n::Language language)
{
    const QDate day = time.toLocalTime().date();
    const QDate today = now.toLocalTime().date();
    const QString dayMonth = twoDigits(day.day()) + u'/' + twoDigits(day.month());
    if (day == today)
        return todayWord(language) + u", "_s + dayMonth;
    if (day == today.addDays(-1))
        return yesterdayWord(language) + u", "_s + dayMonth;
    QString weekday = L10n::localeFor(language).dayName(day.dayOfWeek(), QLocale::ShortFormat);
    if (weekday.isEmpty()) {
        static const QStringList fallback = {u"Thứ 2"_s, u"Thứ 3"_s, u"Thứ 4"_s, u"Thứ 5"_s, u"Thứ 6"_s,
                                             u"Thứ 7"_s, u"CN"_s};
        weekday = fallback.at(qBound(0, day.dayOfWeek() - 1, 6));
    }
    return weekday + u", "_s + dayMonth + u'/' + QString::number(day.year());
}

QString formatThreadTime(const QDateTime& time, const QDateTime& now)
{
    const QDateTime local = time.toLocalTime();
    const QDate day = local.date();
    const QDate today = now.toLocalTime().date();
    const QString clock = twoDigits(local.time().hour()) + u':' + twoDigits(local.time().minute());
    if (day == today)
        return clock;
    QString text = clock + u" • "_s + twoDigits(day.day()) + u'/' + twoDigits(day.month());
    if (day.year() != today.year())
        text += u'/' + QString::number(day.year());
    return text;
}

QString cleanThreadMessageBody(const QString& text)
{
    if (text.isEmpty() || !text.startsWith(u'>'))
        return text;
    QString result;
    const qsizetype blank = text.indexOf(u"\n\n"_s);
    if (blank >= 0 && blank + 2 < text.size()) {
        result = text.mid(blank + 2).trimmed();
    } else {
        QStringList kept;
        for (const QString& line : text.split(u'\n')) {
            QString left = line;
            while (!left.isEmpty() && left.front().isSpace())
                left.remove(0, 1);
            if (!left.startsWith(u'>'))
                kept.push_back(line);
        }
        if (kept.isEmpty())
            return text;
        result = kept.join(u'\n').trimmed();
    }
    return result.isEmpty() ? text : result;
}

QColor threadUserColor(const QString& name, const AppThemeData& theme)
{
    if (name.isEmpty())
        return QColor::fromRgba(0xFF2E7D32);
    unsigned sum = 0;
    for (const QChar unit : name)
        sum += unit.unicode();
    switch (sum % 8) {
    case 0: return QColor::fromRgba(0xFF2E7D32);
    case 1: return QColor::fromRgba(0xFF8E24AA);
    case 2: return AppColors::primaryOf(theme);
    case 3: return QColor::fromRgba(0xFFD84315);
    case 4: return QColor::fromRgba(0xFF00838F);
    case 5: return QColor::fromRgba(0xFFC2185B);
    case 6: return QColor::fromRgba(0xFF4527A0);
    default: return QColor::fromRgba(0xFF0288D1);
    }
}

} // namespace zv
