#include "features/chat_room/message_list/chat_message_rows.h"

#include "core/utils/chat_clock_format.h"

#include <QLocale>
#include <QTimeZone>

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

// Same sender, neither system-like nor undecryptable. The callers check the day and the five minutes.
bool groupable(const TimelineMessage& a, const TimelineMessage& b)
{
    if (isSystemLike(a) || isSystemLike(b))
        return false;
    if (a.senderId != b.senderId)
        return false;
    return a.type != MessageType::encrypted && b.type != MessageType::encrypted;
}

quint64 mix(quint64 seed, quint64 value)
{
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

quint64 revisionOf(const ChatListRow& row)
{
    const TimelineMessage& m = row.bubble->message;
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
    for (auto it = m.reactions.cbegin(); it != m.reactions.cend(); ++it)
        h = mix(mix(h, qHash(it.key())), quint64(it.value()));
    h = mix(h, qHash(m.myReactions.join(u'\n')));
    h = mix(h, qHash(row.separator));
    h = mix(h, quint64(row.bubble->firstInGroup) | quint64(row.bubble->lastInGroup) << 1
            | quint64(row.bubble->sameMinuteAsNext) << 2 | quint64(row.bubble->isGroupRoom) << 3);
    if (row.bubble->replyTarget)
        h = mix(mix(h, qHash(row.bubble->replyTarget->body)), qHash(row.bubble->replyTarget->senderName));
    for (const auto& receipt : row.bubble->receipts)
        h = mix(mix(h, qHash(receipt.userId)), qHash(receipt.avatarUrl.value_or(QString())));
    return h;
}

// What a row draws of its message is the same: the list hands over new copies of the room's messages, whose
// texts share their data with the previous copies, so most comparisons end at the shared pointer.
bool sameContent(const TimelineMessage& a, const TimelineMessage& b)
{
    return a.body == b.body && a.type == b.type && a.status == b.status && a.isRedacted == b.isRedacted
        && a.senderName == b.senderName && a.senderAvatar == b.senderAvatar && a.editedEventId == b.editedEventId
        && a.threadReplyCount == b.threadReplyCount && a.threadLatestReply == b.threadLatestReply
        && a.reactions == b.reactions && a.myReactions == b.myReactions && a.mediaUrl == b.mediaUrl
        && a.filename == b.filename && a.replyToEventId == b.replyToEventId && a.poll == b.poll
        && a.task == b.task && a.decryptionFailureKind == b.decryptionFailureKind
        && a.timestamp.date() == b.timestamp.date() && a.timestamp.time() == b.timestamp.time();
}

// The same time given the same way (local or UTC), compared without asking for the zone's rules.
bool sameWallTime(const QDateTime& a, const QDateTime& b)
{
    const Qt::TimeSpec spec = a.timeSpec();
    return spec == b.timeSpec() && (spec == Qt::LocalTime || spec == Qt::UTC) && a.date() == b.date()
        && a.time() == b.time();
}

bool sameReceipts(const std::vector<BubbleReceipt>& a, const QList<ReadReceiptInfo>* b)
{
    const qsizetype count = b ? b->size() : 0;
    if (qsizetype(a.size()) != count)
        return false;
    for (qsizetype i = 0; i < count; ++i) {
        if (a[size_t(i)].userId != (*b)[i].userId || a[size_t(i)].avatarUrl != (*b)[i].avatarUrl
            || a[size_t(i)].displayName != (*b)[i].displayName)
            return false;
    }
    return true;
}

} // namespace

const LocalStampCache::Stamp& LocalStampCache::of(const TimelineMessage& message)
{
    const QDateTime& time = message.timestamp;
    const bool local = time.timeSpec() == Qt::LocalTime;
    auto found = stamps_.find(message.eventId);
    if (local && found != stamps_.end() && found->day == time.date() && found->time == time.time())
        return *found;
    Stamp stamp;
    stamp.msecs = time.toMSecsSinceEpoch();
    if (!local && found != stamps_.end() && found->msecs == stamp.msecs)
        return *found;
    if (local) {
        stamp.day = time.date();
        stamp.time = time.time();
    } else {
        if (!zone_.isValid())
            zone_ = QTimeZone::systemTimeZone();
        const QDateTime there = QDateTime::fromMSecsSinceEpoch(stamp.msecs, zone_);
        stamp.day = there.date();
        stamp.time = there.time();
    }
    return *stamps_.insert(message.eventId, stamp);
}

void LocalStampCache::trim(qsizetype limit)
{
    if (stamps_.size() > limit)
        stamps_.clear();
}

QDate ChatMessageRows::localDay(const QDateTime& time)
{
    return localDay(time, QTimeZone::systemTimeZone());
}

// Through the zone's own rules: converting each time to local time asks the C library, which looks at the
// zone file on disk for every call when TZ is not set.
QDate ChatMessageRows::localDay(const QDateTime& time, const QTimeZone& zone)
{
    return QDateTime::fromMSecsSinceEpoch(time.toMSecsSinceEpoch(), zone).date();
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
    LocalStampCache ownStamps;
    LocalStampCache& stampCache = inputs.stamps ? *inputs.stamps : ownStamps;
    // The rows built before, looked up once: they give the stamps of messages whose time is unchanged and are
    // kept below when nothing drawn in them changed.
    std::vector<const ChatListRow*> previous(visible.size(), nullptr);
    std::vector<LocalStampCache::Stamp> stamps;
    stamps.reserve(visible.size());
    for (size_t k = 0; k < visible.size(); ++k) {
        const TimelineMessage& m = *visible[k];
        const ChatListRow* before = inputs.previousRow ? inputs.previousRow(m.eventId) : nullptr;
        if (before && before->kind != ChatListRow::Kind::message)
            before = nullptr;
        previous[k] = before;
        if (before && sameWallTime(before->bubble->message.timestamp, m.timestamp))
            stamps.push_back(before->stamp);
        else
            stamps.push_back(stampCache.of(m));
    }
    auto minutesApart = [&](size_t a, size_t b) { return qAbs((stamps[a].msecs - stamps[b].msecs) / 60000); };

    for (size_t k = 0; k < visible.size(); ++k) {
        const TimelineMessage& m = *visible[k];
        const bool hasOlder = k + 1 < visible.size();
        const bool hasNewer = k > 0;
        const bool newDay = !hasOlder || stamps[k + 1].day != stamps[k].day;
        const QString olderKey = hasOlder ? visible[k + 1]->eventId : QString();
        const QString newerKey = hasNewer ? visible[k - 1]->eventId : QString();
        const qint64 olderMsecs = hasOlder ? stamps[k + 1].msecs : 0;
        const qint64 newerMsecs = hasNewer ? stamps[k - 1].msecs : 0;

        const TimelineMessage* repliedTo = nullptr;
        if (m.replyToEventId && inputs.allById) {
            const auto found = inputs.allById->constFind(*m.replyToEventId);
            if (found != inputs.allById->cend())
                repliedTo = *found;
        }
        const QList<ReadReceiptInfo>* readers = nullptr;
        if (inputs.receipts) {
            const auto found = inputs.receipts->find(m.eventId);
            if (found != inputs.receipts->end())
                readers = &found->second;
        }
        {
            const ChatListRow* before = previous[k];
            if (before && before->olderKey == olderKey && before->newerKey == newerKey
                && before->olderMsecs == olderMsecs && before->newerMsecs == newerMsecs
                && before->bubble->isGroupRoom == inputs.isGroupRoom && sameContent(before->bubble->message, m)
                && bool(before->bubble->replyTarget) == bool(repliedTo)
                && (!repliedTo
                    || (before->bubble->replyTarget->body == repliedTo->body
                        && before->bubble->replyTarget->senderName == repliedTo->senderName))
                && sameReceipts(before->bubble->receipts, readers)) {
                rows.push_back(*before);
                continue;
            }
        }

        ChatListRow row;
        row.key = m.eventId;
        row.bubble = std::make_shared<BubbleRow>();
        row.olderKey = olderKey;
        row.newerKey = newerKey;
        row.stamp = stamps[k];
        row.olderMsecs = olderMsecs;
        row.newerMsecs = newerMsecs;
        row.bubble->message = m;
        row.bubble->roomId = inputs.roomId;
        row.bubble->isGroupRoom = inputs.isGroupRoom;
        if (newDay) {
            row.separator = formatDateSeparator(m.timestamp, inputs.today, inputs.language);
            row.separatorIsDate = true;
        } else if (minutesApart(k, k + 1) > 29) {
            row.separator = formatSessionTimeSeparator(m.timestamp, inputs.today, inputs.language,
                inputs.twelveHour);
        }

        const bool groupedWithOlder = !newDay && groupable(m, *visible[k + 1]) && minutesApart(k, k + 1) < 5;
        const bool groupedWithNewer = hasNewer && stamps[k - 1].day == stamps[k].day
            && groupable(m, *visible[k - 1]) && minutesApart(k, k - 1) < 5;
        row.bubble->firstInGroup = !groupedWithOlder;
        row.bubble->lastInGroup = !groupedWithNewer;
        if (groupedWithNewer) {
            const auto& a = stamps[k];
            const auto& b = stamps[k - 1];
            row.bubble->sameMinuteAsNext = a.day == b.day && a.time.hour() == b.time.hour()
                && a.time.minute() == b.time.minute();
        }

        if (repliedTo)
            row.bubble->replyTarget = std::make_shared<const TimelineMessage>(*repliedTo);
        if (readers) {
            for (const auto& reader : *readers)
                row.bubble->receipts.push_back({reader.userId, reader.displayName, reader.avatarUrl});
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
