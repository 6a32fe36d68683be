#include "features/social/post_detail/comment_threads.h"

#include "core/utils/display_name_sanitizer.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace zv::postdetail {

namespace {

using Index = QHash<QString, const PostComment*>;

Index indexOf(const QList<PostComment>& comments)
{
    Index index;
    index.reserve(comments.size());
    for (const PostComment& comment : comments)
        index.insert(comment.id, &comment);
    return index;
}

QString rootIn(const QString& commentId, const Index& index)
{
    QString current = commentId;
    QSet<QString> visited;
    while (const PostComment* comment = index.value(current)) {
        visited.insert(current);
        const std::optional<QString>& parent = comment->replyToCommentId;
        if (!parent || !index.contains(*parent) || visited.contains(*parent))
            return current;
        current = *parent;
    }
    return current;
}

bool isRootIn(const PostComment& comment, const Index& index)
{
    return !comment.replyToCommentId || !index.contains(*comment.replyToCommentId);
}

qint64 timeOf(const PostComment& comment)
{
    return comment.createdAt.microsecondsSinceEpoch();
}

bool olderFirst(const PostComment* a, const PostComment* b)
{
    return timeOf(*a) < timeOf(*b);
}

bool newerFirst(const PostComment* a, const PostComment* b)
{
    return timeOf(*a) > timeOf(*b);
}

struct Threads
{
    QList<const PostComment*> roots;
    QHash<QString, QList<const PostComment*>> replies;
};

Threads group(const QList<PostComment>& comments)
{
    const Index index = indexOf(comments);
    Threads threads;
    for (const PostComment& comment : comments) {
        if (isRootIn(comment, index))
            threads.roots.append(&comment);
        else
            threads.replies[rootIn(*comment.replyToCommentId, index)].append(&comment);
    }
    for (auto it = threads.replies.begin(); it != threads.replies.end(); ++it)
        std::stable_sort(it->begin(), it->end(), olderFirst);
    return threads;
}

CommentRow commentRow(const PostComment& comment, bool isReply, const QString& rootId, const QString& postAuthorId)
{
    CommentRow row;
    row.comment = comment;
    row.isReply = isReply;
    row.rootId = rootId;
    row.isPostAuthor = !postAuthorId.isEmpty() && comment.authorId == postAuthorId;
    return row;
}

CommentRow linkRow(CommentRow::Kind kind, const QString& rootId, int hidden)
{
    CommentRow row;
    row.kind = kind;
    row.rootId = rootId;
    row.hiddenCount = hidden;
    return row;
}

} // namespace

QString findRootCommentId(const QString& commentId, const QList<PostComment>& comments)
{
    return rootIn(commentId, indexOf(comments));
}

QString resolveCleanName(const QString& userId, const std::optional<QString>& name, const CachedNameLookup& cached)
{
    if (name) {
        const QString trimmed = name->trimmed();
        if (!trimmed.isEmpty() && trimmed != u"Tôi"_s && trimmed != u"Thành viên"_s
            && !DisplayNameSanitizer::isRawOrInvalid(trimmed))
            return trimmed;
    }
    if (cached) {
        if (const std::optional<QString> known = cached(userId); known && !known->trimmed().isEmpty())
            return known->trimmed();
    }
    return DisplayNameSanitizer::cleanMatrixId(userId, u"Thành viên"_s);
}

QList<CommentRow> detailThreadRows(const QList<PostComment>& comments, const QString& sortLabel,
    const QSet<QString>& expandedRootIds, const QString& postAuthorId)
{
    Threads threads = group(comments);
    if (sortLabel == kOrderRelevant) {
        const auto score = [&threads](const PostComment* comment) {
            return 2 * comment->likesCount + 3 * qint64(threads.replies.value(comment->id).size());
        };
        const auto byScore = [&score](const PostComment* a, const PostComment* b) {
            const qint64 left = score(a);
            const qint64 right = score(b);
            if (left != right)
                return left > right;
            return newerFirst(a, b);
        };
        std::stable_sort(threads.roots.begin(), threads.roots.end(), byScore);
    } else if (sortLabel == kOrderNewest) {
        std::stable_sort(threads.roots.begin(), threads.roots.end(), newerFirst);
    } else {
        std::stable_sort(threads.roots.begin(), threads.roots.end(), olderFirst);
    }

    QList<CommentRow> rows;
    rows.reserve(comments.size() + threads.roots.size());
    for (const PostComment* root : std::as_const(threads.roots)) {
        rows.append(commentRow(*root, false, root->id, postAuthorId));
        const QList<const PostComment*> replies = threads.replies.value(root->id);
        const bool all = expandedRootIds.contains(root->id) || replies.size() < 3;
        if (!all)
            rows.append(linkRow(CommentRow::Kind::showMore, root->id, int(replies.size()) - 1));
        for (qsizetype i = all ? 0 : replies.size() - 1; i < replies.size(); ++i)
            rows.append(commentRow(*replies[i], true, root->id, postAuthorId));
        if (all && replies.size() >= 3)
            rows.append(linkRow(CommentRow::Kind::hideReplies, root->id, 0));
    }
    return rows;
}

QList<CommentRow> commentsPageRows(const QList<PostComment>& comments, const QString& sortLabel,
    const QSet<QString>& expandedRootIds, const QString& postAuthorId)
{
    QList<PostComment> ordered = comments;
    if (sortLabel == kOrderNewest) {
        std::stable_sort(ordered.begin(), ordered.end(),
            [](const PostComment& a, const PostComment& b) { return timeOf(a) > timeOf(b); });
    }
    const Threads threads = group(ordered);
    QList<CommentRow> rows;
    rows.reserve(ordered.size() + threads.roots.size());
    for (const PostComment* root : threads.roots) {
        rows.append(commentRow(*root, false, root->id, postAuthorId));
        const QList<const PostComment*> replies = threads.replies.value(root->id);
        if (replies.isEmpty())
            continue;
        const bool expanded = expandedRootIds.contains(root->id) || replies.size() == 1;
        if (!expanded) {
            rows.append(linkRow(CommentRow::Kind::showMore, root->id, int(replies.size())));
            continue;
        }
        for (const PostComment* reply : replies)
            rows.append(commentRow(*reply, true, root->id, postAuthorId));
        if (replies.size() >= 2)
            rows.append(linkRow(CommentRow::Kind::hideReplies, root->id, 0));
    }
    return rows;
}

std::optional<MentionQuery> mentionQueryAt(const QString& text, int caret)
{
    if (caret <= 0 || caret > text.size())
        return std::nullopt;
    static const QRegularExpression pattern(u"(?:^|\\s)@([^\\s@]{0,25})$"_s,
        QRegularExpression::UseUnicodePropertiesOption);
    const QString before = text.left(caret);
    const QRegularExpressionMatch match = pattern.match(before);
    if (!match.hasMatch())
        return std::nullopt;
    return MentionQuery{.query = match.captured(1), .start = int(before.lastIndexOf(u'@'))};
}

std::optional<TextEdit> applyMention(const QString& text, int start, int caret, const QString& name)
{
    if (start < 0 || start >= text.size())
        return std::nullopt;
    int end = caret;
    if (end < start || end > text.size())
        end = start + 1;
    const QString inserted = u"@"_s + name + u" "_s;
    QString changed = text;
    changed.replace(start, end - start, inserted);
    return TextEdit{.text = changed, .caret = start + int(inserted.size())};
}

TextEdit insertEmoji(const QString& text, int selectionStart, int selectionEnd, const QString& emoji)
{
    if (selectionStart >= 0 && selectionEnd >= 0 && selectionStart <= text.size() && selectionEnd <= text.size()) {
        const int from = std::min(selectionStart, selectionEnd);
        const int to = std::max(selectionStart, selectionEnd);
        QString changed = text;
        changed.replace(from, to - from, emoji);
        return TextEdit{.text = changed, .caret = from + int(emoji.size())};
    }
    return TextEdit{.text = text + emoji, .caret = int(text.size() + emoji.size())};
}

TextEdit mentionChip(const QString& text)
{
    QString changed = text;
    if (changed.isEmpty() || changed.endsWith(u' '))
        changed += u"@"_s;
    else
        changed += u" @"_s;
    return TextEdit{.text = changed, .caret = int(changed.size())};
}

QString commentUploadName(const QString& fileName, qint64 nowMs)
{
    const QString trimmed = fileName.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(u"blob:"_s))
        return u"comment_"_s + QString::number(nowMs) + u".png"_s;
    return trimmed;
}

const QStringList& quickEmojis()
{
    static const QStringList emojis{u"👍"_s, u"❤️"_s, u"🥰"_s, u"😆"_s, u"😮"_s, u"😢"_s, u"😡"_s,
        u"🙏"_s, u"🔥"_s, u"🎉"_s, u"👏"_s, u"💯"_s, u"✨"_s, u"💪"_s};
    return emojis;
}

QList<LikerEntry> likerEntries(qint64 likesCount, const QList<std::pair<QString, QString>>& reactors,
    const LikerLookups& lookups)
{
    QList<LikerEntry> entries;
    if (likesCount <= 0)
        return entries;
    if (reactors.isEmpty()) {
        entries.append(LikerEntry{.name = u"Thành viên"_s, .placeholder = true});
        return entries;
    }
    for (const auto& [userId, key] : reactors) {
        std::optional<std::pair<QString, QString>> member;
        if (lookups.member)
            member = lookups.member(userId);
        LikerEntry entry{.userId = userId, .reactionKey = key};
        const QString memberName = member ? member->first.trimmed() : QString();
        if (!memberName.isEmpty() && memberName != u"Tôi"_s && !DisplayNameSanitizer::isRawOrInvalid(memberName))
            entry.name = memberName;
        else if (lookups.resolveUserDisplayName)
            entry.name = lookups.resolveUserDisplayName(userId);
        else
            entry.name = DisplayNameSanitizer::cleanMatrixId(userId, u"Thành viên"_s);
        if (member && !member->second.isEmpty() && lookups.mxcToHttp)
            entry.avatarUrl = lookups.mxcToHttp(member->second);
        if (!entry.avatarUrl && lookups.cachedAvatarUrl)
            entry.avatarUrl = lookups.cachedAvatarUrl(userId);
        entries.append(entry);
    }
    return entries;
}

} // namespace zv::postdetail
