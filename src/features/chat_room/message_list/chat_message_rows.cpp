#include "features/chat_room/message_list/chat_message_rows.h"

#include "core/utils/chat_clock_format.h"

#include <QLocale>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

QLocale localeOf(L10n::Language language)
{
    switch (language) {
    case L10n::Language::vi:
        return QLocale(QLocale::Vietnamese, QLocale::Vietnam);
    case L10n::Language::zh:
        return QLocale(QLocale::Chinese, QLocale::China);
    case L10n::Language::km:
        return QLocale(QLocale::Khmer, QLocale::Cambodia);
    case L10n::Language::en:
        break;
    }
    return QLocale(QLocale::English, QLocale::UnitedStates);
}

QString pickWord(L10n::Language language, const char* vi, const char* en, const char* km, const char* zh)
{
    switch (language) {
    case L10n::Language::vi:
        return QString::fromUtf8(vi);
    case L10n::Language::zh:
        return QString::fromUtf8(zh);
    case L10n::Language::km:
        return QString::fromUtf8(km);
    case L10n::Language::en:
        break;
    }
    return QString::fromUtf8(en);
}

QString shortDate(const QDate& day)
{
    return day.toString(u"dd/MM"_s);
}

QString longDate(const QDate& day)
{
    return day.toString(u"dd/MM/yyyy"_s);
}

bool isSystemLike(const TimelineMessage& message)
{
    return message.isSystemNotice || message.type == MessageType::notice;
}

// Same sender, neither system-like nor undecryptable, and under five whole minutes apart. The callers check
// that both lie on one day.
bool groupable(const TimelineMessage& a, const TimelineMessage& b)
{
    if (isSystemLike(a) || isSystemLike(b))
        return false;
    if (a.senderId != b.senderId)
        return false;
    if (a.type == MessageType::encrypted || b.type == MessageType::encrypted)
        return false;
    return ChatMessageRows::wholeMinutesBetween(a.timestamp, b.timestamp) < 5;
}

quint64 mix(quint64 seed, quint64 value)
{
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

quint64 revisionOf(const ChatListRow& row)
{
    const TimelineMessage& m = row.bubble.message;
    quint64 h = qHash(m.body);
    h = mix(h, qHash(m.senderName));
    h = mix(h, quint64(m.type));
    h = mix(h, quint64(m.status));
    h = mix(h, quint64(m.isRedacted));
    h = mix(h, qHash(m.editedEventId.value_or(QString())));
    h = mix(h, quint64(m.threadReplyCount));
    h = mix(h, qHash(m.threadLatestReply.value_or(QString())));
    h = mix(h, qHash(m.senderAvatar.value_or(QString())));
    h = mix(h, qHash(m.mediaUrl.value_or(QString())));
    h = mix(h, qHash(m.filename.value_or(QString())));
    h = mix(h, quint64(m.timestamp.toMSecsSinceEpoch()));
    for (auto it = m.reactions.cbegin(); it != m.reactions.cend(); ++it)
        h = mix(mix(h, qHash(it.key())), quint64(it.value()));
    h = mix(h, qHash(m.myReactions.join(u'\n')));
    h = mix(h, qHash(row.separator));
    h = mix(h, quint64(row.bubble.firstInGroup) | quint64(row.bubble.lastInGroup) << 1
            | quint64(row.bubble.sameMinuteAsNext) << 2 | quint64(row.bubble.isGroupRoom) << 3);
    if (row.bubble.replyTarget)
        h = mix(mix(h, qHash(row.bubble.replyTarget->body)), qHash(row.bubble.replyTarget->senderName));
    for (const auto& receipt : row.bubble.receipts)
        h = mix(mix(h, qHash(receipt.userId)), qHash(receipt.avatarUrl.value_or(QString())));
    return h;
}

} // namespace

QDate ChatMessageRows::localDay(const QDateTime& time)
{
    return time.toLocalTime().date();
}

qint64 ChatMessageRows::wholeMinutesBetween(const QDateTime& a, const QDateTime& b)
{
    const qint64 millis = a.toMSecsSinceEpoch() - b.toMSecsSinceEpoch();
    return qAbs(millis / 60000);
}

QString ChatMessageRows::todayWord(L10n::Language language)
{
    return pickWord(language, "Hôm nay", "Today", "ថ្ងៃនេះ", "今天");
}

QString ChatMessageRows::yesterdayWord(L10n::Language language)
{
    return pickWord(language, "Hôm qua", "Yesterday", "ម្សិលមិញ", "昨天");
}

QString ChatMessageRows::weekdayName(const QDateTime& time, L10n::Language language)
{
    const QDate day = localDay(time);
    const QString name = localeOf(language).toString(day, u"ddd"_s);
    if (!name.isEmpty())
        return name;
    static const char* const fallback[] = {"Thứ 2", "Thứ 3", "Thứ 4", "Thứ 5", "Thứ 6", "Thứ 7", "CN"};
    return QString::fromUtf8(fallback[qBound(0, day.dayOfWeek() - 1, 6)]);
}

// Yesterday is the calendar day before today, never today's midnight minus 24 hours: on a day when the clocks
// change that would name the wrong day.
QString ChatMessageRows::formatDateSeparator(const QDateTime& time, const QDate& today, L10n::Language language)
{
    const QDate day = localDay(time);
    if (day == today)
        return todayWord(language) + u", "_s + shortDate(day);
    if (day == today.addDays(-1))
        return yesterdayWord(language) + u", "_s + shortDate(day);
    if (day.year() == today.year())
        return weekdayName(time, language) + u", "_s + shortDate(day);
    return weekdayName(time, language) + u", "_s + longDate(day);
}

QString ChatMessageRows::formatSessionTimeSeparator(const QDateTime& time, const QDate& today,
    L10n::Language language, bool twelveHour)
{
    const QDate day = localDay(time);
    QString when;
    if (day == today)
        when = todayWord(language);
    else if (day == today.addDays(-1))
        when = yesterdayWord(language) + u" ("_s + shortDate(day) + u')';
    else if (day.year() == today.year())
        when = shortDate(day);
    else
        when = longDate(day);
    return ChatClockFormat::clock(time, twelveHour) + u" • "_s + when;
}

std::vector<ChatListRow> ChatMessageRows::build(const Inputs& inputs)
{
    const auto& visible = *inputs.visible;
    std::vector<ChatListRow> rows;
    rows.reserve(visible.size() + 1);
    std::vector<QDate> days;
    days.reserve(visible.size());
    for (const auto& message : visible)
        days.push_back(localDay(message.timestamp));

    for (size_t k = 0; k < visible.size(); ++k) {
        const TimelineMessage& m = visible[k];
        const bool hasOlder = k + 1 < visible.size();
        const bool hasNewer = k > 0;
        const bool newDay = !hasOlder || days[k + 1] != days[k];

        ChatListRow row;
        row.key = m.eventId;
        row.bubble.message = m;
        row.bubble.roomId = inputs.roomId;
        row.bubble.isGroupRoom = inputs.isGroupRoom;
        if (newDay) {
            row.separator = formatDateSeparator(m.timestamp, inputs.today, inputs.language);
            row.separatorIsDate = true;
        } else if (wholeMinutesBetween(m.timestamp, visible[k + 1].timestamp) > 29) {
            row.separator = formatSessionTimeSeparator(m.timestamp, inputs.today, inputs.language,
                inputs.twelveHour);
        }

        const bool groupedWithOlder = !newDay && groupable(m, visible[k + 1]);
        const bool groupedWithNewer = hasNewer && days[k - 1] == days[k] && groupable(m, visible[k - 1]);
        row.bubble.firstInGroup = !groupedWithOlder;
        row.bubble.lastInGroup = !groupedWithNewer;
        if (groupedWithNewer) {
            const QDateTime a = m.timestamp.toLocalTime();
            const QDateTime b = visible[k - 1].timestamp.toLocalTime();
            row.bubble.sameMinuteAsNext = a.date() == b.date() && a.time().hour() == b.time().hour()
                && a.time().minute() == b.time().minute();
        }

        if (m.replyToEventId && inputs.allById) {
            const auto found = inputs.allById->constFind(*m.replyToEventId);
            if (found != inputs.allById->cend())
                row.bubble.replyTarget = std::make_shared<const TimelineMessage>(**found);
        }
        if (inputs.receipts) {
            const auto found = inputs.receipts->find(m.eventId);
            if (found != inputs.receipts->end()) {
                for (const auto& reader : found->second)
                    row.bubble.receipts.push_back({reader.userId, reader.displayName, reader.avatarUrl});
            }
        }
        row.revision = revisionOf(row);
        rows.push_back(std::move(row));
    }

    ChatListRow older;
    older.kind = ChatListRow::Kind::olderHistory;
    older.key = QString::fromLatin1(kOlderHistoryKey);
    rows.push_back(std::move(older));
    return rows;
}

} // namespace zv
