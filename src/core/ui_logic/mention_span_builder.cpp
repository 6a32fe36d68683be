#include "core/ui_logic/mention_span_builder.h"

#include "core/ui_logic/message_link_policy.h"
#include "core/utils/display_name_sanitizer.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

using RE = QRegularExpression;

const RE& emailPattern()
{
    static const RE pattern(
        u"(?<![\\w.@-])[a-zA-Z0-9._%+-]+@[a-zA-Z0-9-]+(?:\\.[a-zA-Z0-9-]+)*\\.[a-zA-Z]{2,}(?![\\w.-])"_s,
        RE::CaseInsensitiveOption);
    return pattern;
}

const RE& matrixIdPattern()
{
    static const RE pattern(u"(?<=^|[\\s(\\[{<\"'\\n])@[a-zA-Z0-9_\\-=\\.\\/]+:[a-zA-Z0-9_\\-\\.]+"_s,
                            RE::CaseInsensitiveOption);
    return pattern;
}

// User permalinks on the configured permalink host.
const RE& userPermalinkPattern()
{
    thread_local const PermalinkHostPattern pattern(u"https?:\\/\\/"_s, u"\\/#\\/([^\\s?#]+)(?:\\?[^\\s#]*)?"_s);
    return pattern.pattern();
}

const RE& webLinkPattern()
{
    static const RE pattern(u"(https?:\\/\\/[^\\s]+|www\\.[^\\s]+)"_s, RE::CaseInsensitiveOption);
    return pattern;
}

const RE& namedMentionPattern()
{
    static const RE pattern(
        u"(?:^|[\\s(\\[{<\"'\\n])@([\\p{L}][\\p{L}0-9_]*(?:[\\s]*-[\\s]*[\\p{L}0-9_]+|\\s+[\\p{L}0-9_]+){0,8})"_s,
        RE::CaseInsensitiveOption | RE::UseUnicodePropertiesOption);
    return pattern;
}

const RE& trailingIdPunctuation()
{
    static const RE pattern(u"[:,.;!?]+$"_s);
    return pattern;
}

const RE& trailingNamePunctuation()
{
    static const RE pattern(u"[\\s\\-–—:,.]+$"_s, RE::UseUnicodePropertiesOption);
    return pattern;
}

const RE& allDigits()
{
    static const RE pattern(u"^\\d+$"_s);
    return pattern;
}

const RE& wordPattern()
{
    static const RE pattern(u"\\S+"_s, RE::UseUnicodePropertiesOption);
    return pattern;
}

QString withoutTrailingPunctuation(const QString& name)
{
    QString result = name;
    result.remove(trailingNamePunctuation());
    return result;
}

bool isGroupKeyword(const QString& name)
{
    static const QStringList keywords = {u"all"_s, u"room"_s, u"here"_s, u"channel"_s, u"everyone"_s,
                                         u"tatca"_s, u"tất cả"_s, u"moinguoi"_s};
    return keywords.contains(name.trimmed().toLower());
}

// The elements found so far, which never overlap one another, ordered by their start (and so by their end):
// whether a new element overlaps one of them is a binary search, where a scan of every element made a body of
// many mentions or links take time that grew with the square of their number.
class FoundRanges
{
public:
    explicit FoundRanges(const QList<MentionMatch>& found)
    {
        ranges_.reserve(found.size());
        for (const MentionMatch& match : found)
            ranges_.push_back({match.start, match.end});
        std::sort(ranges_.begin(), ranges_.end());
    }

    bool overlaps(int start, int end) const { return firstStartWithin(start, end) < end; }

    // The start of the earliest element overlapping [start, end), clamped to start; `end` when none overlaps.
    int firstStartWithin(int start, int end) const
    {
        const auto first = std::upper_bound(ranges_.begin(), ranges_.end(), start,
                                            [](int position, const Range& range) { return position < range.end; });
        if (first == ranges_.end() || first->start >= end || start >= end)
            return end;
        return std::max(start, first->start);
    }

    void add(int start, int end)
    {
        const Range range{start, end};
        ranges_.insert(std::lower_bound(ranges_.begin(), ranges_.end(), range), range);
    }

private:
    struct Range
    {
        int start;
        int end;
        friend bool operator<(const Range& a, const Range& b) { return a.start < b.start; }
    };
    std::vector<Range> ranges_;
};

QString memberIdOrUnknown(const RoomParticipant& member)
{
    return member.userId.isEmpty() ? u"@unknown:unknown"_s : member.userId;
}

} // namespace

MentionSpanBuilder::MentionSpanBuilder(QString roomId, const RoomParticipants& participants)
    : roomId_(std::move(roomId))
    , participants_(participants.members)
    , index_(ParticipantIndexCache::indexFor(roomId_, participants))
{
}

std::optional<RoomParticipant> MentionSpanBuilder::findMember(const QString& id) const
{
    const QString query = id.trimmed().toLower();
    if (id.size() < 2 || allDigits().match(query).hasMatch())
        return std::nullopt;
    return index_->find(query);
}

QString MentionSpanBuilder::resolveMemberName(const std::optional<RoomParticipant>& member, const QString& id)
{
    if (!member || DisplayNameSanitizer::isRawOrInvalid(member->displayName))
        return DisplayNameSanitizer::cleanMatrixId(id);
    return member->displayName;
}

MentionMatch MentionSpanBuilder::memberMatch(int start, int end, MentionMatchType type, const RoomParticipant& member,
                                             const QString& candidate) const
{
    MentionMatch match;
    match.start = start;
    match.end = end;
    match.type = type;
    match.userId = memberIdOrUnknown(member);
    match.displayName = resolveMemberName(member, candidate);
    match.avatarUrl = member.avatarUrl;
    return match;
}

void MentionSpanBuilder::findEmails(const QString& text, QList<MentionMatch>& found) const
{
    for (auto it = emailPattern().globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        MentionMatch match;
        match.start = int(m.capturedStart());
        match.end = int(m.capturedEnd());
        match.type = MentionMatchType::email;
        match.linkTarget = u"mailto:"_s + m.captured(0);
        found.append(match);
    }
}

void MentionSpanBuilder::findUserPermalinks(const QString& text, QList<MentionMatch>& found) const
{
    FoundRanges ranges(found);
    for (auto it = userPermalinkPattern().globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        const int start = int(m.capturedStart());
        const int end = int(m.capturedEnd());
        if (ranges.overlaps(start, end))
            continue;
        // A malformed escape cannot name a member; the link is then left to the web-link pass.
        const auto id = MessageLinkPolicy::percentDecoded(m.captured(1));
        if (!id || !id->startsWith(u'@'))
            continue;
        const auto member = findMember(*id);
        if (!member)
            continue;
        found.append(memberMatch(start, end, MentionMatchType::matrixUser, *member, *id));
        ranges.add(start, end);
        found.last().userId = *id;
    }
}

void MentionSpanBuilder::findMatrixIds(const QString& text, QList<MentionMatch>& found) const
{
    FoundRanges ranges(found);
    for (auto it = matrixIdPattern().globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        const int start = int(m.capturedStart());
        const int fullEnd = int(m.capturedEnd());
        if (ranges.overlaps(start, fullEnd))
            continue;
        QString id = m.captured(0);
        const auto trailing = trailingIdPunctuation().match(id);
        if (trailing.hasMatch()) {
            const QString shortened = id.left(trailing.capturedStart());
            if (shortened.contains(u':') && shortened.size() >= 4)
                id = shortened;
        }
        const auto member = findMember(id);
        if (!member)
            continue;
        MentionMatch match = memberMatch(start, start + int(id.size()), MentionMatchType::matrixUser, *member, id);
        match.userId = id;
        found.append(match);
        ranges.add(match.start, match.end);
    }
}

void MentionSpanBuilder::findWebLinks(const QString& text, QList<MentionMatch>& found) const
{
    FoundRanges ranges(found);
    for (auto it = webLinkPattern().globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        const int start = int(m.capturedStart());
        const int end = int(m.capturedEnd());
        if (ranges.overlaps(start, end))
            continue;
        MentionMatch match;
        match.start = start;
        match.end = end;
        match.type = MentionMatchType::url;
        const QString link = m.captured(0);
        match.linkTarget = link.startsWith(u"http"_s, Qt::CaseInsensitive) ? link : u"https://"_s + link;
        found.append(match);
        ranges.add(start, end);
    }
}

void MentionSpanBuilder::findNamedMentions(const QString& text, QList<MentionMatch>& found) const
{
    FoundRanges ranges(found);
    for (auto it = namedMentionPattern().globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        const int at = int(text.indexOf(u'@', m.capturedStart()));
        QString name = withoutTrailingPunctuation(m.captured(1).trimmed());
        if (at < 0 || name.isEmpty())
            continue;
        const int nameStart = at + 1;
        // The words after a name are taken greedily; where they run into an element found before (a link
        // further on), the name ends before that element instead of the mention being lost.
        const int firstOverlap = ranges.firstStartWithin(at, nameStart + int(name.size()));
        if (firstOverlap <= at)
            continue;
        if (firstOverlap < nameStart + name.size())
            name = withoutTrailingPunctuation(text.mid(nameStart, firstOverlap - nameStart).trimmed());
        if (name.isEmpty())
            continue;

        // The longest leading run of words that is a group keyword or names a member.
        auto resolve = [&](const QString& candidate, int end) -> std::optional<MentionMatch> {
            if (isGroupKeyword(candidate)) {
                MentionMatch match;
                match.start = at;
                match.end = end;
                match.type = MentionMatchType::mention;
                match.isGroup = true;
                match.displayName = candidate.trimmed().toLower() == u"here"_s ? u"here"_s : u"all"_s;
                return match;
            }
            if (const auto member = findMember(candidate))
                return memberMatch(at, end, MentionMatchType::mention, *member, candidate);
            return std::nullopt;
        };

        auto match = resolve(name, nameStart + int(name.size()));
        if (!match && name.contains(u' ')) {
            QList<QRegularExpressionMatch> words;
            for (auto w = wordPattern().globalMatch(name); w.hasNext();)
                words.append(w.next());
            for (qsizetype n = words.size() - 1; n >= 1 && !match; --n) {
                QStringList leading;
                for (qsizetype i = 0; i < n; ++i)
                    leading.append(words.at(i).captured(0));
                const QString candidate = withoutTrailingPunctuation(leading.join(u' '));
                if (candidate.isEmpty())
                    continue;
                const QString original = withoutTrailingPunctuation(name.left(words.at(n - 1).capturedEnd()));
                match = resolve(candidate, nameStart + int(original.size()));
            }
        }
        if (match) {
            found.append(*match);
            ranges.add(match->start, match->end);
        }
    }
}

void MentionSpanBuilder::findBareDisplayNames(const QString& text, QList<MentionMatch>& found) const
{
    FoundRanges ranges(found);
    for (const RoomParticipant& member : participants_) {
        const QString name = member.displayName.trimmed();
        if (name.size() < 5 || DisplayNameSanitizer::isRawOrInvalid(name))
            continue;
        for (qsizetype from = 0;;) {
            const qsizetype start = text.indexOf(name, from, Qt::CaseInsensitive);
            if (start < 0)
                break;
            const qsizetype end = start + name.size();
            from = end;
            if (ranges.overlaps(int(start), int(end)))
                continue;
            MentionMatch match;
            match.start = int(start);
            match.end = int(end);
            match.type = MentionMatchType::mention;
            match.userId = memberIdOrUnknown(member);
            match.displayName = member.displayName;
            match.avatarUrl = member.avatarUrl;
            found.append(match);
            ranges.add(match.start, match.end);
        }
    }
}

QList<MentionMatch> MentionSpanBuilder::findMatches(const QString& text) const
{
    // Most runs of a body hold no "@" and no link at all: the passes that need one are not run for them (a pass
    // costs a search of the whole run even where it finds nothing, and bodies are drawn run by run).
    const bool hasAt = text.contains(u'@');
    const bool hasScheme = text.contains(u"://"_s);
    QList<MentionMatch> found;
    if (hasAt)
        findEmails(text, found);
    if (hasScheme)
        findUserPermalinks(text, found);
    if (hasAt)
        findMatrixIds(text, found);
    if (hasScheme || text.contains(u"www."_s, Qt::CaseInsensitive))
        findWebLinks(text, found);
    if (hasAt)
        findNamedMentions(text, found);
    findBareDisplayNames(text, found);
    std::stable_sort(found.begin(), found.end(),
                     [](const MentionMatch& a, const MentionMatch& b) { return a.start < b.start; });
    return found;
}

MessageSpan MentionSpanBuilder::pillSpan(const QString& avatarUrl, bool isGroup, const QString& label,
                                         const QString& userId)
{
    static const RE leadingAt(u"^@+"_s);
    QString cleaned = label;
    cleaned.remove(leadingAt);
    cleaned = cleaned.trimmed();
    if (cleaned.isEmpty())
        cleaned = isGroup ? u"all"_s : u"Thành viên"_s;
    return MessageSpan::mention(MentionPill{userId, cleaned, avatarUrl, isGroup});
}

MessageSpans MentionSpanBuilder::buildSpans(const QColor& textColor, const QColor& linkColor, const QString& text) const
{
    const SpanStyle plainStyle{.color = textColor};
    const SpanStyle linkStyle{.color = linkColor, .weight = 500, .underline = true};
    MessageSpans spans;
    int cursor = 0;
    for (const MentionMatch& match : findMatches(text)) {
        if (match.start < cursor)
            continue;
        if (match.start > cursor)
            spans.append(MessageSpan::plain(text.mid(cursor, match.start - cursor), plainStyle));
        switch (match.type) {
        case MentionMatchType::email:
        case MentionMatchType::url:
            spans.append(MessageSpan::link(text.mid(match.start, match.end - match.start), match.linkTarget, linkStyle));
            break;
        case MentionMatchType::matrixUser:
        case MentionMatchType::mention: {
            QString label = match.displayName;
            if (label.isEmpty())
                label = match.isGroup ? u"all"_s : u"Thành viên"_s;
            spans.append(pillSpan(match.avatarUrl, match.isGroup, label, match.isGroup ? QString() : match.userId));
            break;
        }
        }
        cursor = match.end;
    }
    if (cursor < text.size())
        spans.append(MessageSpan::plain(text.mid(cursor), plainStyle));
    return spans;
}

} // namespace zv
