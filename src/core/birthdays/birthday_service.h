#pragma once

#include "platform/prefs/preferences.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <optional>

namespace zv::birthdays {

// A birthday as colleagues keep it in their profiles: day and month, and the birth year when the text gave one.
class BirthdayDate
{
public:
    BirthdayDate(int day, int month, std::optional<int> year = std::nullopt)
        : day_(day), month_(month), year_(year)
    {
    }

    int day() const { return day_; }
    int month() const { return month_; }
    std::optional<int> year() const { return year_; }

    // "05/03": day and month with two digits each; the year is never shown.
    QString dayMonthLabel() const;
    // "BirthdayDate(5/3/-)".
    QString toString() const;

    friend bool operator==(const BirthdayDate&, const BirthdayDate&) = default;

private:
    int day_;
    int month_;
    std::optional<int> year_;
};

size_t qHash(const BirthdayDate& date, size_t seed = 0);

// One colleague of a reminder list.
struct BirthdayPerson
{
    QString userId;
    QString displayName;
    std::optional<QString> avatarUrl;
    BirthdayDate date;
    int daysUntil = 0;

    friend bool operator==(const BirthdayPerson&, const BirthdayPerson&) = default;
};

// A colleague whose birthday may be in the list: what the candidate gathering hands to `upcoming`.
struct BirthdayCandidate
{
    QString userId;
    QString name;
    std::optional<QString> avatarUrl;
    QString rawBirthday;

    friend bool operator==(const BirthdayCandidate&, const BirthdayCandidate&) = default;
};

// The birthday feature's stateless core: parsing, next occurrences, the upcoming list, and every preference the
// feature keeps (the shared cache of fetched birthdays, the cards sent, the banners hidden for the day). The own
// user id and the current local time are always handed in. Writes answer whether the value reached the store.
class BirthdayService
{
public:
    using Preferences = platform::prefs::Preferences;

    static constexpr qint64 kCacheLifetimeMs = 604'800'000;  // 7 days
    static constexpr int kWindowDays = 30;

    static std::optional<BirthdayDate> parse(const QString& text);
    static QDate occurrenceIn(const BirthdayDate& date, int year);
    static int daysUntil(const BirthdayDate& date, const QDateTime& now);
    static QList<BirthdayPerson> upcoming(const QList<BirthdayCandidate>& candidates, const QString& ownUserId,
                                          const QDateTime& now);

    static QString cacheKey();
    static QMap<QString, QString> loadBirthdayCache(const Preferences& prefs, const QDateTime& now);
    static bool putBirthdayCache(Preferences& prefs, const QMap<QString, QString>& birthdays, const QDateTime& now);

    static QString sentKey(const QString& ownUserId);
    static bool markSent(Preferences& prefs, const QString& ownUserId, const QString& peerUserId,
                         const QDateTime& now);
    static QSet<QString> sentThisYear(const Preferences& prefs, const QString& ownUserId, int year);

    static QString dayToken(const QDateTime& now);
    static QString dismissKey(const QString& ownUserId);
    static bool dismissBanner(Preferences& prefs, const QString& ownUserId, const QDateTime& now);
    static bool bannerDismissedOn(const Preferences& prefs, const QString& ownUserId, const QDateTime& now);
    static QString chatDismissKey(const QString& ownUserId, const QString& peerUserId);
    static bool dismissChatBanner(Preferences& prefs, const QString& ownUserId, const QString& peerUserId,
                                  const QDateTime& now);
    static bool chatBannerDismissedOn(const Preferences& prefs, const QString& ownUserId,
                                      const QString& peerUserId, const QDateTime& now);
};

} // namespace zv::birthdays
