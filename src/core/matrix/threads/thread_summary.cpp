#include "core/matrix/threads/thread_summary.h"

#include "core/matrix/rooms/notification_texts.h"

#include <QHashFunctions>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

const QString kNoReadableText = u"Bạn có tin nhắn mới"_s;
const QString kNewReply = u"Có phản hồi mới"_s;
const QString kLongPreview = u"[Nội dung xem trước dài]"_s;

QString optionalText(const std::optional<QString>& value)
{
    return value ? *value : u"null"_s;
}

QString optionalTime(const std::optional<QDateTime>& value)
{
    return value ? value->toString(Qt::ISODateWithMs) : u"null"_s;
}

QString boolText(bool value)
{
    return value ? u"true"_s : u"false"_s;
}

size_t hashTime(const std::optional<QDateTime>& value, size_t seed)
{
    return value ? ::qHash(value->toMSecsSinceEpoch(), seed) : seed;
}

size_t hashText(const std::optional<QString>& value, size_t seed)
{
    return value ? ::qHash(*value, seed) : seed;
}

// Where the last user-perceived character (extended grapheme cluster) of the text starts; 0 for "".
qsizetype lastGraphemeStart(const QString& text)
{
    // Printable ASCII and precomposed Latin letters join nothing: between two of them lies a boundary, so the last
    // one is a character of its own (the finder reads the whole text to know that).
    const auto plain = [](char16_t unit) {
        return (unit >= 0x20 && unit <= 0x7E) || (unit >= 0xC0 && unit <= 0x24F) || (unit >= 0x1E00 && unit <= 0x1EFF);
    };
    const qsizetype size = text.size();
    if (size >= 2 && plain(text.at(size - 1).unicode()) && plain(text.at(size - 2).unicode()))
        return size - 1;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.toEnd();
    const qsizetype start = finder.toPreviousBoundary();
    return start < 0 ? 0 : start;
}

// The longest run of whole user-perceived characters at the start of the text that fits in `units` code units.
qsizetype wholeGraphemesWithin(const QString& text, qsizetype units)
{
    if (text.size() <= units)
        return text.size();
    // Whether a boundary lies at a position depends on the characters before it and the one at it: the first
    // units + 1 code units decide every boundary up to `units`.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.constData(), units + 1);
    qsizetype fits = 0;
    while (true) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0 || next > units)
            return fits;
        fits = next;
    }
}

bool hasUnclosedTag(const QString& lowered)
{
    for (const QString& name : {u"mx-reply"_s, u"mx_reply"_s, u"blockquote"_s}) {
        // Without the tag's opening there is nothing to count.
        if (!lowered.contains(QString(u'<' + name)))
            continue;
        static thread_local QHash<QString, std::pair<QRegularExpression, QRegularExpression>> patterns;
        auto it = patterns.find(name);
        if (it == patterns.end()) {
            it = patterns.insert(name,
                {QRegularExpression(u"<"_s + name + uR"((?:\s[^>]*|)>)"_s),
                    QRegularExpression(u"</"_s + name + uR"(\s*>)"_s)});
        }
        qsizetype opening = 0;
        for (auto m = it->first.globalMatch(lowered); m.hasNext(); m.next())
            ++opening;
        qsizetype closing = 0;
        for (auto m = it->second.globalMatch(lowered); m.hasNext(); m.next())
            ++closing;
        if (closing < opening)
            return true;
    }
    return false;
}

QString withoutLeadingSpace(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    return text.mid(i);
}

} // namespace

QString toString(ThreadReadState state)
{
    switch (state) {
    case ThreadReadState::empty:
        return u"ThreadReadState.empty"_s;
    case ThreadReadState::ownLatestReply:
        return u"ThreadReadState.ownLatestReply"_s;
    case ThreadReadState::read:
        return u"ThreadReadState.read"_s;
    case ThreadReadState::unread:
        return u"ThreadReadState.unread"_s;
    }
    return {};
}

QString ThreadSummaryInput::toString() const
{
    return u"ThreadSummaryInput(rootEventId: "_s + rootEventId + u", replyCount: "_s + QString::number(replyCount)
        + u", latestReplyEventId: "_s + optionalText(latestReplyEventId) + u", latestReplyAt: "_s
        + optionalTime(latestReplyAt) + u", latestReplySenderName: "_s + optionalText(latestReplySenderName)
        + u", latestReplyIsMine: "_s + boolText(latestReplyIsMine) + u")"_s;
}

QString ThreadSummary::toString() const
{
    return u"ThreadSummary(rootEventId: "_s + rootEventId + u", replyCount: "_s + QString::number(replyCount)
        + u", latestReplySenderName: "_s + optionalText(latestReplySenderName) + u", latestReplyPreview: "_s
        + latestReplyPreview + u", readState: "_s + zv::toString(readState) + u")"_s;
}

QString ThreadReadReceipt::toString() const
{
    return u"ThreadReadReceipt(eventId: "_s + eventId + u", timestamp: "_s + timestamp.toString(Qt::ISODateWithMs)
        + u")"_s;
}

size_t qHash(const ThreadSummaryInput& input, size_t seed)
{
    seed = qHashMulti(seed, input.rootEventId, input.replyCount, input.latestReplyIsMine);
    seed = hashText(input.latestReplyEventId, seed);
    seed = hashTime(input.latestReplyAt, seed);
    seed = hashText(input.latestReplySenderId, seed);
    seed = hashText(input.latestReplySenderName, seed);
    seed = hashText(input.latestReplySenderAvatarUrl, seed);
    return hashText(input.latestReplyBody, seed);
}

size_t qHash(const ThreadSummary& summary, size_t seed)
{
    seed = qHashMulti(seed, summary.rootEventId, summary.replyCount, summary.latestReplyPreview,
        summary.latestReplyIsMine, static_cast<int>(summary.readState));
    seed = hashText(summary.latestReplyEventId, seed);
    seed = hashTime(summary.latestReplyAt, seed);
    seed = hashText(summary.latestReplySenderId, seed);
    seed = hashText(summary.latestReplySenderName, seed);
    return hashText(summary.latestReplySenderAvatarUrl, seed);
}

size_t qHash(const ThreadReadReceipt& receipt, size_t seed)
{
    return qHashMulti(seed, receipt.eventId, receipt.timestamp.toMSecsSinceEpoch());
}

ThreadReadState ThreadReadPolicy::evaluate(int replyCount, const std::optional<QDateTime>& latestReplyAt,
    const std::optional<QString>& latestReplyEventId, bool latestReplyIsMine,
    const std::optional<QDateTime>& openedAt, const std::optional<QDateTime>& receiptAt,
    const std::optional<QString>& receiptEventId)
{
    if (replyCount < 1 || !latestReplyAt)
        return ThreadReadState::empty;
    if (latestReplyIsMine)
        return ThreadReadState::ownLatestReply;
    if (receiptEventId && latestReplyEventId && !receiptEventId->isEmpty() && *receiptEventId == *latestReplyEventId)
        return ThreadReadState::read;
    // QDateTime compares instants (UTC), whatever the time-zone flag of either side.
    std::optional<QDateTime> seenUntil = receiptAt;
    if (openedAt && (!seenUntil || *openedAt > *seenUntil))
        seenUntil = openedAt;
    if (!seenUntil)
        return ThreadReadState::unread;
    return *latestReplyAt > *seenUntil ? ThreadReadState::unread : ThreadReadState::read;
}

ThreadSummary ThreadSummaryFactory::build(const ThreadSummaryInput& input, const std::optional<QDateTime>& openedAt,
    const Receipt& receipt)
{
    QString preview = kNewReply;
    if (input.latestReplyBody && !input.latestReplyBody->isEmpty()) {
        const QString bounded = boundedThreadPreview(*input.latestReplyBody);
        if (!bounded.isEmpty() && bounded != kNoReadableText)
            preview = bounded;
    }
    return ThreadSummary{
        .rootEventId = input.rootEventId,
        .replyCount = input.replyCount,
        .latestReplyEventId = input.latestReplyEventId,
        .latestReplyAt = input.latestReplyAt,
        .latestReplySenderId = input.latestReplySenderId,
        .latestReplySenderName = input.latestReplySenderName,
        .latestReplySenderAvatarUrl = input.latestReplySenderAvatarUrl,
        .latestReplyPreview = preview,
        .latestReplyIsMine = input.latestReplyIsMine,
        .readState = ThreadReadPolicy::evaluate(input.replyCount, input.latestReplyAt, input.latestReplyEventId,
            input.latestReplyIsMine, openedAt, receipt.receiptAt, receipt.receiptEventId),
    };
}

QString boundedThreadPreview(const QString& text)
{
    if (text.isEmpty())
        return {};
    const bool cut = text.size() > kThreadPreviewScanUnits;
    QString kept = text.left(kThreadPreviewScanUnits);
    if (cut && kept.back().isHighSurrogate())
        kept.chop(1);

    if (cut) {
        // The last character may have lost code points to the cut.
        kept.truncate(lastGraphemeStart(kept));
        if (kept.contains(u'<') && hasUnclosedTag(kept.toLower()))
            return kLongPreview;
        if (kept.lastIndexOf(u'<') > kept.lastIndexOf(u'>'))
            return kLongPreview;
        const QString trimmedStart = withoutLeadingSpace(kept);
        if (trimmedStart.startsWith(u'>') && !trimmedStart.contains(u"\n\n"_s))
            return kLongPreview;
    }

    const QString lead = withoutLeadingSpace(kept);
    static const QRegularExpression replyHeader(uR"(^In reply to\s+<*@[^>\n]+>*)"_s,
        QRegularExpression::CaseInsensitiveOption);
    if (replyHeader.match(lead).hasMatch()) {
        const qsizetype blank = lead.indexOf(u"\n\n"_s);
        if (blank >= 0)
            kept = lead.mid(blank + 2);
        else if (cut)
            return kLongPreview;
    }

    const QString line = formatNotificationBody(kept);
    return line.left(wholeGraphemesWithin(line, kThreadPreviewMaxUnits));
}

QString threadMessagePreview(const TimelineMessage* message, bool isRoot)
{
    if (!message)
        return isRoot ? u"Tin nhắn gốc chưa được tải"_s : QString();
    if (message->isRedacted)
        return u"Tin nhắn đã bị thu hồi"_s;
    if (message->type == MessageType::encrypted)
        return isRoot ? u"Chưa giải mã được tin nhắn gốc"_s : u"Chưa giải mã được phản hồi"_s;
    const QString preview = boundedThreadPreview(message->body);
    if (!preview.isEmpty() && preview != kNoReadableText)
        return preview;
    switch (message->type) {
    case MessageType::image:
        return u"[Hình ảnh]"_s;
    case MessageType::video:
        return u"[Video]"_s;
    case MessageType::audio:
        return u"[Âm thanh]"_s;
    case MessageType::file:
        return boundedThreadPreview(message->filename && !message->filename->isEmpty() ? *message->filename
                                                                                        : u"[Tệp]"_s);
    default:
        break;
    }
    return isRoot ? u"Tin nhắn gốc không có nội dung"_s : QString();
}

} // namespace zv
