#pragma once

#include "core/matrix/social/social_feed_assembly.h"
#include "core/time/micro_date_time.h"
#include "core/vanu/feed_records.h"
#include "core/vanu/social_records.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

// How a feed pass meets the feed already shown: what of the shown feed survives a pass that does not list it
// yet (posts and comments just written, local edits), how one post of each kind is kept, and the merged result.
namespace zv::feedmerge {

// Whole seconds from `from` to `to` (negative when `to` is earlier).
qint64 wholeSecondsBetween(const MicroDateTime& from, const MicroDateTime& to);

// A shown post missing from a pass stays when it was created less than 45 s ago under an event or local id,
// or when it is the viewer's own public post outside any group.
bool carriesPost(const PostDto& post, const QString& viewerId, const MicroDateTime& now);
// A shown comment stays when it is not deleted and is still pending (no event id), was written less than 90 s
// ago, or was edited less than 90 s ago.
bool carriesComment(const PostComment& comment, const QSet<QString>& deletedCommentIds, const MicroDateTime& now);
// The same id, or the same author and text written within 5 s of each other.
bool commentsMatch(const PostComment& carried, const PostComment& listed);

// Drops ids that begin neither with "$" nor "post_" and keeps one post per id, or per author, trimmed text and
// group created within 30 s of each other: an event id wins over a local one, else the copy whose author has
// an avatar the other lacks, or that has more likes or more comments. Order of first appearance. Indexed, so
// a feed of thousands of posts costs one walk.
QList<PostDto> deduplicatePosts(const QList<PostDto>& posts);

// Newest first (stable for equal times).
void sortNewestFirst(QList<PostDto>& posts);

struct MergedFeed
{
    QList<PostDto> posts;
    QHash<QString, QList<PostComment>> commentsByPost;
};

// The pass's posts and comments with what the shown state carries over, posts newest first, comments oldest
// first, and every post's comment count set to the length of its merged list when it has one.
MergedFeed mergePass(const MatrixSocialTimelineData& pass, const FeedState& shown, const QString& viewerId,
    const QSet<QString>& deletedCommentIds, const MicroDateTime& now);

} // namespace zv::feedmerge
