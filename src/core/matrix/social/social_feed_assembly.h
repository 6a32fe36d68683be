#pragma once

#include "core/matrix/social/social_feed_tables.h"
#include "core/time/micro_date_time.h"
#include "core/vanu/feed_records.h"
#include "core/vanu/social_records.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace zv {

// The result of one feed pass: posts and live stories newest first, the comments of each post oldest first
// (a post has an entry only when it has comments), and the viewer's activity list newest first.
struct MatrixSocialTimelineData
{
    std::vector<PostDto> posts;
    std::vector<StoryItem> stories;
    QHash<QString, std::vector<PostComment>> commentsByPost;
    std::vector<SocialNotificationItem> notifications;
};

} // namespace zv

// What a feed pass does after it has walked the rooms: the viewer's own comments and posts kept in account
// data merged with what the rooms gave, the comment counts, and the orders; and the two orders of the feed.
namespace zv::socialfeed {

// The names and avatars the merge fills placeholders with.
struct StoredItemLookups
{
    std::function<std::optional<QString>(const QString& userId)> cachedDisplayName;
    std::function<std::optional<QString>(const QString& userId)> cachedAvatarUrl;
    std::function<std::optional<QString>(const QString& url)> mxcToHttp;
};

// The stored comments not deleted and not already listed (same id, or same author and content within 5 s),
// with readable names and web avatars; then every list oldest first.
void mergeStoredComments(FeedPassTables& pass, const std::vector<PostComment>& stored,
    const StoredItemLookups& lookups);
// The stored posts not deleted and not already listed (same id, or same author, content and group within
// 120 s), with readable names, this pass's emotions and the viewer's own; then the comment counts.
void mergeStoredPosts(FeedPassTables& pass, const std::vector<PostDto>& stored, const StoredItemLookups& lookups);
// Posts, stories and notifications newest first; the result of the pass.
MatrixSocialTimelineData finishPass(FeedPassTables& pass);

// 2 a like, 5 a comment, minus the age in hours counted in whole minutes (none for a post dated ahead).
double postRankScore(const PostDto& post, qint64 nowMicros);
// A copy: "RANKED" by score, equal scores newest first; any other mode newest first. Each post is scored once.
std::vector<PostDto> sortPosts(const std::vector<PostDto>& posts, const QString& sortMode, qint64 nowMicros);
QList<PostDto> sortPosts(const QList<PostDto>& posts, const QString& sortMode, qint64 nowMicros);

} // namespace zv::socialfeed
