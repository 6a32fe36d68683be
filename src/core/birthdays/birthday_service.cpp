#include "core/birthdays/birthday_service.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace zv::birthdays {

namespace {

QString twoDigits(int value) { return u"%1"_s.arg(value, 2, 10, QLatin1Char('0')); }

// The live, well-formed members of the stored cache, "b" and "t" kept as stored.
QJsonObject liveCacheMembers(const BirthdayService::Preferences& prefs, qint64 nowMs)
{
    const std::string raw = prefs.getRawString(BirthdayService::cacheKey());
    QJsonObject live;
    if (raw.empty())
        return live;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(raw));
    if (!document.isObject())
        return live;
    const QJsonObject stored = document.object();
    for (auto it = stored.begin(); it != stored.end(); ++it) {
        if (!it->isObject())
            continue;
        const QJsonObject member = it->toObject();
        const QJsonValue b = member.value(u"b"_s);
        const QJsonValue t = member.value(u"t"_s);
        if (!b.isString() || !t.isDouble())
            continue;
        const double written = t.toDouble();
        // An integer only: a fractional time is as malformed as a text.
        if (written != static_cast<double>(static_cast<qint64>(written)))
            continue;
        if (nowMs - static_cast<qint64>(written) > BirthdayService::kCacheLifetimeMs)
            continue;
        live.insert(it.key(), member);
    }
    return live;
}

QString sentToken(int year, const QString& peerUserId) { return QString::number(year) + u'|' + peerUserId; }

} // namespace

QString BirthdayDate::dayMonthLabel() const { return twoDigits(day_) + u'/' + twoDigits(month_); }

QString BirthdayDate::toString() const
{
    return u"BirthdayDate(%1/%2/%3)"_s.arg(day_).arg(month_).arg(year_ ? QString::number(*year_) : u"-"_s);
}

size_t qHash(const BirthdayDate& date, size_t seed)
{
    return qHashMulti(seed, date.day(), date.month(), date.year() ? *date.year() : -1);
}

std::optional<BirthdayDate> BirthdayService::parse(const QString& text)
{
    static const QRegularExpression iso(u"^(\\d{4})-(\\d{1,2})-(\\d{1,2})(?:[T ].*)?$"_s,
                                        QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression dayFirst(u"^(\\d{1,2})[/.\\-](\\d{1,2})(?:[/.\\-](\\d{4}))?$"_s);
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;

    int day = 0;
    int month = 0;
    std::optional<int> year;
    // \d also matches other scripts' digits; only ASCII digits make a date.
    const auto ascii = [](const QString& digits) {
        return std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    };
    if (const auto m = iso.match(trimmed); m.hasMatch()) {
        if (!ascii(m.captured(1)) || !ascii(m.captured(2)) || !ascii(m.captured(3)))
            return std::nullopt;
        year = m.captured(1).toInt();
        month = m.captured(2).toInt();
        day = m.captured(3).toInt();
    } else if (const auto d = dayFirst.match(trimmed); d.hasMatch()) {
        if (!ascii(d.captured(1)) || !ascii(d.captured(2)) || !ascii(d.captured(3)))
            return std::nullopt;
        day = d.captured(1).toInt();
        month = d.captured(2).toInt();
        if (d.hasCaptured(3))
            year = d.captured(3).toInt();
    } else {
        return std::nullopt;
    }

    if (month < 1 || month > 12 || day < 1)
        return std::nullopt;
    if (year && (*year < 1900 || *year > 2100))
        return std::nullopt;
    if (day > QDate(year.value_or(2000), month, 1).daysInMonth())
        return std::nullopt;
    return BirthdayDate(day, month, year);
}

QDate BirthdayService::occurrenceIn(const BirthdayDate& date, int year)
{
    const int lastDay = QDate(year, date.month(), 1).daysInMonth();
    return QDate(year, date.month(), std::min(date.day(), lastDay));
}

int BirthdayService::daysUntil(const BirthdayDate& date, const QDateTime& now)
{
    const QDate today = now.toLocalTime().date();
    QDate next = occurrenceIn(date, today.year());
    if (next < today)
        next = occurrenceIn(date, today.year() + 1);
    // Calendar days: the day numbers carry no clock, so a daylight-saving change cannot make a day 23 or 25 hours.
    return static_cast<int>(today.daysTo(next));
}

QList<BirthdayPerson> BirthdayService::upcoming(const QList<BirthdayCandidate>& candidates,
                                                const QString& ownUserId, const QDateTime& now)
{
    QList<BirthdayPerson> people;
    QSet<QString> seen;
    for (const BirthdayCandidate& candidate : candidates) {
        const QString id = candidate.userId.trimmed();
        if (id.isEmpty() || id == ownUserId)
            continue;
        if (seen.contains(id))
            continue;
        seen.insert(id);
        const auto date = parse(candidate.rawBirthday);
        if (!date)
            continue;
        const int days = daysUntil(*date, now);
        if (days > kWindowDays)
            continue;
        people.append(BirthdayPerson{id, candidate.name, candidate.avatarUrl, *date, days});
    }
    std::stable_sort(people.begin(), people.end(), [](const BirthdayPerson& a, const BirthdayPerson& b) {
        if (a.daysUntil != b.daysUntil)
            return a.daysUntil < b.daysUntil;
        return a.displayName.toLower() < b.displayName.toLower();
    });
    return people;
}

QString BirthdayService::cacheKey() { return u"vanu_birthday_profile_cache_v1"_s; }

QMap<QString, QString> BirthdayService::loadBirthdayCache(const Preferences& prefs, const QDateTime& now)
{
    QMap<QString, QString> birthdays;
    const QJsonObject live = liveCacheMembers(prefs, now.toMSecsSinceEpoch());
    for (auto it = live.begin(); it != live.end(); ++it)
        birthdays.insert(it.key(), it->toObject().value(u"b"_s).toString());
    return birthdays;
}

bool BirthdayService::putBirthdayCache(Preferences& prefs, const QMap<QString, QString>& birthdays,
                                       const QDateTime& now)
{
    if (birthdays.isEmpty())
        return true;
    const qint64 nowMs = now.toMSecsSinceEpoch();
    QJsonObject cache = liveCacheMembers(prefs, nowMs);
    for (auto it = birthdays.begin(); it != birthdays.end(); ++it)
        cache.insert(it.key(), QJsonObject{{u"b"_s, it.value()}, {u"t"_s, nowMs}});
    return prefs.setRawString(cacheKey(), QJsonDocument(cache).toJson(QJsonDocument::Compact).toStdString());
}

QString BirthdayService::sentKey(const QString& ownUserId) { return u"vanu_birthday_sent_v1_"_s + ownUserId; }

bool BirthdayService::markSent(Preferences& prefs, const QString& ownUserId, const QString& peerUserId,
                               const QDateTime& now)
{
    const int year = now.toLocalTime().date().year();
    QStringList kept;
    for (const QString& token : prefs.getStringList(sentKey(ownUserId))) {
        bool ok = false;
        const int tokenYear = token.section(u'|', 0, 0).toInt(&ok);
        if (ok && tokenYear >= year - 1)
            kept.append(token);
    }
    const QString token = sentToken(year, peerUserId);
    if (!kept.contains(token))
        kept.append(token);
    return prefs.setStringList(sentKey(ownUserId), kept);
}

QSet<QString> BirthdayService::sentThisYear(const Preferences& prefs, const QString& ownUserId, int year)
{
    QSet<QString> peers;
    const QString prefix = QString::number(year) + u'|';
    for (const QString& token : prefs.getStringList(sentKey(ownUserId)))
        if (token.startsWith(prefix))
            peers.insert(token.mid(prefix.size()));
    return peers;
}

QString BirthdayService::dayToken(const QDateTime& now)
{
    const QDate date = now.toLocalTime().date();
    return QString::number(date.year()) + u'-' + twoDigits(date.month()) + u'-' + twoDigits(date.day());
}

QString BirthdayService::dismissKey(const QString& ownUserId)
{
    return u"vanu_birthday_banner_dismissed_v1_"_s + ownUserId;
}

bool BirthdayService::dismissBanner(Preferences& prefs, const QString& ownUserId, const QDateTime& now)
{
    return prefs.setString(dismissKey(ownUserId), dayToken(now));
}

bool BirthdayService::bannerDismissedOn(const Preferences& prefs, const QString& ownUserId, const QDateTime& now)
{
    return prefs.getString(dismissKey(ownUserId)) == dayToken(now);
}

QString BirthdayService::chatDismissKey(const QString& ownUserId, const QString& peerUserId)
{
    return u"vanu_birthday_chat_dismissed_v1_"_s + ownUserId + u"__"_s + peerUserId;
}

bool BirthdayService::dismissChatBanner(Preferences& prefs, const QString& ownUserId, const QString& peerUserId,
                                        const QDateTime& now)
{
    return prefs.setString(chatDismissKey(ownUserId, peerUserId), dayToken(now));
}

bool BirthdayService::chatBannerDismissedOn(const Preferences& prefs, const QString& ownUserId,
                                            const QString& peerUserId, const QDateTime& now)
{
    return prefs.getString(chatDismissKey(ownUserId, peerUserId)) == dayToken(now);
}

} // namespace zv::birthdays
