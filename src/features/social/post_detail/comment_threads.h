#pragma once

#include "core/vanu/feed_records.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

// The rules the post reading screens share: thread roots and the rows of a comment list, names shown for
// comment authors and likers, and the composer's mention, emoji and attachment rules.
namespace zv::postdetail {

inline const QString kOrderRelevant = QStringLiteral("Phù hợp nhất");
inline const QString kOrderNewest = QStringLiteral("Mới nhất");
inline const QString kOrderAll = QStringLiteral("Tất cả bình luận");

// Follows the reply links from the comment to its thread's root; stops at an id the list does not hold or one
// already visited and gives the last id reached (the id itself when the list does not hold it).
QString findRootCommentId(const QString& commentId, const QList<PostComment>& comments);

// What a name lookup of the social service answers for a user id (none when it knows nothing).
using CachedNameLookup = std::function<std::optional<QString>(const QString& userId)>;

// The name trimmed unless it is empty, "Tôi", "Thành viên" or raw; else the cached name of the user; else the
// readable part of the id ("Thành viên" as the last resort).
QString resolveCleanName(const QString& userId, const std::optional<QString>& name, const CachedNameLookup& cached);

// One row of a painted comment list.
struct CommentRow
{
    enum class Kind { comment, showMore, hideReplies };
    Kind kind = Kind::comment;
    // The comment of a comment row; the root of a link row.
    PostComment comment;
    bool isReply = false;
    QString rootId;
    // How many replies a show-more link stands for.
    int hiddenCount = 0;
    bool isPostAuthor = false;
};

// The post detail's threads: roots in the order of the label ("Phù hợp nhất" by 2 × likes + 3 × replies, newer
// first on a tie; "Mới nhất" newest first; anything else oldest first), each followed by its replies oldest
// first. A thread of three or more replies shows only its newest one behind "Xem thêm N câu trả lời..." until
// its root is expanded, and then ends with "Ẩn bớt câu trả lời".
QList<CommentRow> detailThreadRows(const QList<PostComment>& comments, const QString& sortLabel,
    const QSet<QString>& expandedRootIds, const QString& postAuthorId);

// The comments page's threads: roots in stored order ("Mới nhất": newest first), replies oldest first. A root
// with one reply always shows it; with more, they show only while the root is expanded ("Xem N câu trả lời" /
// "Ẩn bớt câu trả lời"). Comments caught in a reply cycle have no root and are not listed.
QList<CommentRow> commentsPageRows(const QList<PostComment>& comments, const QString& sortLabel,
    const QSet<QString>& expandedRootIds, const QString& postAuthorId);

// The word after an "@" being typed before the caret: "@" at the start or after whitespace, then at most 25
// characters that are neither whitespace nor "@".
struct MentionQuery
{
    QString query;
    // Index of the "@".
    int start = -1;
};
std::optional<MentionQuery> mentionQueryAt(const QString& text, int caret);

// A text edit: the new text and where the caret goes.
struct TextEdit
{
    QString text;
    int caret = 0;
};
// Replaces the "@" at `start` and what follows up to the caret with "@name "; none when start is outside the
// text. A caret before the "@" or past the end counts as start + 1.
std::optional<TextEdit> applyMention(const QString& text, int start, int caret, const QString& name);
// Puts the emoji over the selection (or at the caret); without a usable selection, at the end.
TextEdit insertEmoji(const QString& text, int selectionStart, int selectionEnd, const QString& emoji);
// "Nhắc tên": "@" after an empty text or a trailing space, else " @"; the caret at the end.
TextEdit mentionChip(const QString& text);

// The name a comment image is uploaded under: the file's name trimmed, or "comment_<ms>.png" when that is empty
// or a "blob:" name.
QString commentUploadName(const QString& fileName, qint64 nowMs);

// The quick emoji row of the post detail composer.
const QStringList& quickEmojis();

// One card of the likes list.
struct LikerEntry
{
    QString userId;
    QString name;
    std::optional<QString> avatarUrl;
    QString reactionKey;
    // "Thành viên đã bày tỏ cảm xúc": likes counted while no reactor is known.
    bool placeholder = false;
};
struct LikerLookups
{
    // The member's display name and avatar in the post's room, when a room is known.
    std::function<std::optional<std::pair<QString, QString>>(const QString& userId)> member;
    std::function<QString(const QString& userId)> resolveUserDisplayName;
    std::function<std::optional<QString>(const QString& userId)> cachedAvatarUrl;
    std::function<std::optional<QString>(const QString& mxc)> mxcToHttp;
};
// No entry for no likes; one per reactor in the map's order; the placeholder alone when likes are counted but
// nobody is known.
QList<LikerEntry> likerEntries(qint64 likesCount, const QList<std::pair<QString, QString>>& reactors,
    const LikerLookups& lookups);

} // namespace zv::postdetail
