#include "features/chat_room/message_list/chat_message_rows.h"

#include "core/utils/chat_clock_format.h"

#include <QLocale>
#include <QSet>
#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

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
            | quint64(row.bubble->sameMinuteAsNext) << 2 | quint64(row.bubble->isGroupRoom) << 3
            | quint64(row.bubble->readByOthers) << 4);
    if (row.bubble->replyTarget)
        h = mix(mix(h, qHash(row.bubble->replyTarget->body)), qHash(row.bubble->replyTarget->senderName));
    if (row.bubble->threadSummary)
        h = mix(h, qHash(*row.bubble->threadSummary));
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

// The same time: by wall time when given in local time or UTC (a local time's instant asks the C library),
// else by instant and zone.
bool sameTime(const QDateTime& a, const QDateTime& b)
{
    if (sameWallTime(a, b))
        return true;
    const Qt::TimeSpec spec = a.timeSpec();
    if (spec != b.timeSpec() || spec == Qt::LocalTime || spec == Qt::UTC)
        return false;
    return a.isValid() == b.isValid() && a.toMSecsSinceEpoch() == b.toMSecsSinceEpoch()
        && a.offsetFromUtc() == b.offsetFromUtc() && a.timeZone() == b.timeZone();
}

bool sameTime(const std::optional<QDateTime>& a, const std::optional<QDateTime>& b)
{
    return a.has_value() == b.has_value() && (!a || sameTime(*a, *b));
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
    if (!zone_.isValid())
        zone_ = QTimeZone::systemTimeZone();
    Stamp stamp;
    if (local) {
        stamp.day = time.date();
        stamp.time = time.time();
        stamp.msecs = instantOfLocal(time);
    } else {
        stamp.msecs = time.toMSecsSinceEpoch();
        if (found != stamps_.end() && found->msecs == stamp.msecs)
            return *found;
        const QDateTime there = QDateTime::fromMSecsSinceEpoch(stamp.msecs, zone_);
        stamp.day = there.date();
        stamp.time = there.time();
    }
    return *stamps_.insert(message.eventId, stamp);
}

// The instant of a local wall time by the zone's own rules: the offsets in force half a day either side give the
// candidates, and a candidate holds when the zone's offset at it is its own. In the hour that repeats when the
// clocks go back both hold, and the time's daylight-saving flag picks one; a wall time the zone skips, or a zone
// that cannot be read, is left to the C library.
qint64 LocalStampCache::instantOfLocal(const QDateTime& time) const
{
    if (!zone_.isValid())
        return time.toMSecsSinceEpoch();
    constexpr qint64 kHalfDay = 12 * 3600 * 1000;
    const qint64 wall = QDateTime(time.date(), time.time(), Qt::UTC).toMSecsSinceEpoch();
    const auto offsetAt = [this](qint64 msecs) {
        return qint64(zone_.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC))) * 1000;
    };
    const qint64 before = offsetAt(wall - kHalfDay);
    const qint64 after = offsetAt(wall + kHalfDay);
    const bool beforeHolds = offsetAt(wall - before) == before;
    const bool afterHolds = before != after && offsetAt(wall - after) == after;
    if (beforeHolds && afterHolds) {
        // The larger offset is the daylight-saving one, whose instant comes first.
        const qint64 daylight = std::max(before, after);
        const qint64 standard = std::min(before, after);
        return wall - (time.isDaylightTime() ? daylight : standard);
    }
    if (beforeHolds)
        return wall - before;
    if (afterHolds)
        return wall - after;
    return time.toMSecsSinceEpoch();
}

void LocalStampCache::trim(qsizetype limit)
{
    if (stamps_.size() > limit)
        stamps_.clear();
}

bool ChatMessageRows::sameMessage(const TimelineMessage& a, const TimelineMessage& b)
{
    // Copies of one message share their texts: the shared data answers without a call into the text library.
    const auto same = [](const QString& x, const QString& y) {
        return (x.constData() == y.constData() && x.size() == y.size()) || x == y;
    };
    const auto sameOptional = [&same](const std::optional<QString>& x, const std::optional<QString>& y) {
        return x.has_value() == y.has_value() && (!x || same(*x, *y));
    };
    return a.type == b.type && a.status == b.status && a.isMe == b.isMe && a.isEncrypted == b.isEncrypted
        && a.isRedacted == b.isRedacted && a.threadReplyCount == b.threadReplyCount
        && a.threadLatestReplyIsMine == b.threadLatestReplyIsMine && a.isSystemNotice == b.isSystemNotice
        && a.systemNoticeKind == b.systemNoticeKind && a.isVoiceMessage == b.isVoiceMessage
        && same(a.id, b.id) && same(a.eventId, b.eventId) && same(a.senderId, b.senderId)
        && same(a.senderName, b.senderName) && same(a.body, b.body) && sameOptional(a.senderAvatar, b.senderAvatar)
        && sameTime(a.timestamp, b.timestamp) && sameOptional(a.replyToEventId, b.replyToEventId)
        && sameOptional(a.threadRootId, b.threadRootId) && sameOptional(a.threadLatestReply, b.threadLatestReply)
        && sameTime(a.threadLatestReplyAt, b.threadLatestReplyAt) && sameOptional(a.editedEventId, b.editedEventId)
        && a.reactions == b.reactions && a.myReactions == b.myReactions && a.reactionUsers == b.reactionUsers
        && sameOptional(a.mediaUrl, b.mediaUrl) && sameOptional(a.thumbnailUrl, b.thumbnailUrl)
        && a.mediaWidth == b.mediaWidth && a.mediaHeight == b.mediaHeight && a.fileSize == b.fileSize
        && sameOptional(a.mimetype, b.mimetype) && sameOptional(a.filename, b.filename) && a.poll == b.poll
        && a.task == b.task && a.audioWaveform == b.audioWaveform && a.audioDurationMs == b.audioDurationMs
        && a.decryptionFailureKind == b.decryptionFailureKind && a.callHistory == b.callHistory;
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
    const QString name = L10n::localeFor(language).toString(day, u"ddd"_s);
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
    const size_t count = inputs.newestOnly > 0 ? std::min(inputs.newestOnly, visible.size()) : visible.size();
    std::vector<ChatListRow> rows;
    rows.reserve(count + 1);
    LocalStampCache ownStamps;
    LocalStampCache& stampCache = inputs.stamps ? *inputs.stamps : ownStamps;
    // The rows built before, looked up once: they give the stamps of messages whose time is unchanged and are
    // kept below when nothing drawn in them changed.
    // Each row reads its older neighbour's stamp, so one more stamp than rows is taken.
    const size_t stamped = std::min(count + 1, visible.size());
    std::vector<const ChatListRow*> previous(stamped, nullptr);
    std::vector<LocalStampCache::Stamp> stamps;
    stamps.reserve(stamped);
    for (size_t k = 0; k < stamped; ++k) {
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
    // The readers already drawn beside a newer message.
    QSet<QString> readerPlaced;

    for (size_t k = 0; k < count; ++k) {
        const TimelineMessage& m = *visible[k];
        const bool hasOlder = k + 1 < visible.size();
        const bool hasNewer = k > 0;
        const bool newDay = !hasOlder || stamps[k + 1].day != stamps[k].day;
        const QString olderKey = hasOlder ? visible[k + 1]->eventId : QString();
        const QString newerKey = hasNewer ? visible[k - 1]->eventId : QString();
        const qint64 olderMsecs = hasOlder ? stamps[k + 1].msecs : 0;
        const qint64 newerMsecs = hasNewer ? stamps[k - 1].msecs : 0;

        const TimelineMessage* repliedTo = nullptr;
        if (m.replyToEventId && inputs.messageById)
            repliedTo = inputs.messageById(*m.replyToEventId);
        // A reader's avatar stands at the newest message they have read; the older messages they read (the room
        // service counts those as read too) only show it in their send mark.
        QList<ReadReceiptInfo> drawnReaders;
        bool readByOthers = false;
        if (inputs.receipts) {
            const auto found = inputs.receipts->find(m.eventId);
            if (found != inputs.receipts->end()) {
                readByOthers = !found->second.isEmpty();
                for (const ReadReceiptInfo& reader : found->second) {
                    if (!readerPlaced.contains(reader.userId)) {
                        readerPlaced.insert(reader.userId);
                        drawnReaders.append(reader);
                    }
                }
            }
        }
        const QList<ReadReceiptInfo>* readers = drawnReaders.isEmpty() ? nullptr : &drawnReaders;
        const auto [canRetry, retrying] = m.isMe && m.status == MessageStatus::error && inputs.retryState
            ? inputs.retryState(m) : std::pair(false, false);
        std::optional<ThreadSummary> threadSummary;
        if (inputs.threadSummary)
            threadSummary = inputs.threadSummary(m);
        {
            const ChatListRow* before = previous[k];
            if (before && before->olderKey == olderKey && before->newerKey == newerKey
                && before->olderMsecs == olderMsecs && before->newerMsecs == newerMsecs
                && before->bubble->isGroupRoom == inputs.isGroupRoom && sameContent(before->bubble->message, m)
                && bool(before->bubble->replyTarget) == bool(repliedTo)
                && (!repliedTo
                    || (before->bubble->replyTarget->body == repliedTo->body
                        && before->bubble->replyTarget->senderName == repliedTo->senderName))
                && before->bubble->canRetry == canRetry && before->bubble->retrying == retrying
                && before->bubble->threadSummary == threadSummary && sameReceipts(before->bubble->receipts, readers)
                && before->bubble->readByOthers == readByOthers) {
                rows.push_back(*before);
                // Nothing drawn changed; the row still takes the message as it is now, so that the next list
                // can be told unchanged by comparing with it.
                if (!sameMessage(before->bubble->message, m)) {
                    auto bubble = std::make_shared<BubbleRow>(*before->bubble);
                    bubble->message = m;
                    rows.back().bubble = std::move(bubble);
                }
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
        row.bubble->canRetry = canRetry;
        row.bubble->retrying = retrying;
        row.bubble->threadSummary = std::move(threadSummary);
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
        for (const auto& reader : drawnReaders)
            row.bubble->receipts.push_back({reader.userId, reader.displayName, reader.avatarUrl});
        row.bubble->readByOthers = readByOthers;
        row.revision = revisionOf(row);
        rows.push_back(std::move(row));
    }

    if (inputs.newestOnly > 0)
        return rows;
    ChatListRow older;
    older.kind = ChatListRow::Kind::olderHistory;
    older.key = QString::fromLatin1(kOlderHistoryKey);
    rows.push_back(std::move(older));
    return rows;
}

} // namespace zv
