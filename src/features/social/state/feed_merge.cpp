#include "features/social/state/feed_merge.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace zv::feedmerge {

namespace {

bool isFeedId(const QString& id)
{
    return id.startsWith(u'$') || id.startsWith(u"post_"_s);
}

// What two copies of one post share when their ids differ.
QString contentKey(const PostDto& post)
{
    return post.author.matrixId + QChar(0x1f) + post.content.trimmed() + QChar(0x1f) + post.groupId.value_or(QString());
}

bool withinSeconds(const MicroDateTime& a, const MicroDateTime& b, qint64 seconds)
{
    return std::abs(wholeSecondsBetween(a, b)) <= seconds;
}

bool hasAvatar(const PostDto& post)
{
    return post.author.avatarUrl && !post.author.avatarUrl->isEmpty();
}

// Whether the later copy takes the kept copy's place.
bool replaces(const PostDto& kept, const PostDto& later)
{
    if (!kept.id.startsWith(u'$') && later.id.startsWith(u'$'))
        return true;
    return (!hasAvatar(kept) && hasAvatar(later)) || later.likesCount > kept.likesCount
        || later.commentsCount > kept.commentsCount;
}

void insertSorted(QList<int>& positions, int position)
{
    positions.insert(std::lower_bound(positions.begin(), positions.end(), position), position);
}

} // namespace

qint64 wholeSecondsBetween(const MicroDateTime& from, const MicroDateTime& to)
{
    // Truncated toward zero, as a duration's whole seconds are.
    return (to.microsecondsSinceEpoch() - from.microsecondsSinceEpoch()) / 1'000'000;
}

bool carriesPost(const PostDto& post, const QString& viewerId, const MicroDateTime& now)
{
    if (isFeedId(post.id) && wholeSecondsBetween(post.createdAt, now) < 45)
        return true;
    return !viewerId.isEmpty() && post.author.matrixId == viewerId && post.visibility == PostVisibility::PUBLIC
        && post.groupId.value_or(QString()).isEmpty();
}

bool carriesComment(const PostComment& comment, const QSet<QString>& deletedCommentIds, const MicroDateTime& now)
{
    if (deletedCommentIds.contains(comment.id))
        return false;
    if (!comment.id.startsWith(u'$'))
        return true;
    if (wholeSecondsBetween(comment.createdAt, now) < 90)
        return true;
    return comment.isEdited && comment.editedAt && wholeSecondsBetween(*comment.editedAt, now) < 90;
}

bool commentsMatch(const PostComment& carried, const PostComment& listed)
{
    if (carried.id == listed.id)
        return true;
    return carried.authorId == listed.authorId && carried.content == listed.content
        && withinSeconds(carried.createdAt, listed.createdAt, 5);
}

QList<PostDto> deduplicatePosts(const QList<PostDto>& posts)
{
    QList<PostDto> result;
    result.reserve(posts.size());
    // Positions in `result` by id and by content key, each list ascending.
    QHash<QString, QList<int>> byId;
    QHash<QString, QList<int>> byContent;
    byId.reserve(posts.size());
    byContent.reserve(posts.size());

    const auto forget = [](QHash<QString, QList<int>>& index, const QString& key, int position) {
        auto found = index.find(key);
        if (found == index.end())
            return;
        found->removeOne(position);
        if (found->isEmpty())
            index.erase(found);
    };

    for (const PostDto& post : posts) {
        if (!isFeedId(post.id))
            continue;
        int match = -1;
        if (const auto sameId = byId.constFind(post.id); sameId != byId.cend())
            match = sameId->first();
        const QString key = contentKey(post);
        if (const auto sameText = byContent.constFind(key); sameText != byContent.cend()) {
            for (int position : *sameText) {
                if (match >= 0 && position >= match)
                    break;
                if (withinSeconds(result[position].createdAt, post.createdAt, 30)) {
                    match = position;
                    break;
                }
            }
        }
        if (match < 0) {
            const int position = int(result.size());
            result.append(post);
            insertSorted(byId[post.id], position);
            insertSorted(byContent[key], position);
            continue;
        }
        const PostDto& kept = result[match];
        if (!replaces(kept, post))
            continue;
        forget(byId, kept.id, match);
        forget(byContent, contentKey(kept), match);
        result[match] = post;
        insertSorted(byId[post.id], match);
        insertSorted(byContent[key], match);
    }
    return result;
}

void sortNewestFirst(QList<PostDto>& posts)
{
    std::stable_sort(posts.begin(), posts.end(), [](const PostDto& a, const PostDto& b) {
        return a.createdAt.microsecondsSinceEpoch() > b.createdAt.microsecondsSinceEpoch();
    });
}

MergedFeed mergePass(const MatrixSocialTimelineData& pass, const FeedState& shown, const QString& viewerId,
    const QSet<QString>& deletedCommentIds, const MicroDateTime& now)
{
    MergedFeed merged;

    QList<PostDto> candidates;
    candidates.reserve(qsizetype(pass.posts.size()) + shown.posts.size());
    for (const PostDto& post : pass.posts)
        candidates.append(post);
    for (const PostDto& post : shown.posts) {
        if (carriesPost(post, viewerId, now))
            candidates.append(post);
    }
    merged.posts = deduplicatePosts(candidates);
    sortNewestFirst(merged.posts);

    merged.commentsByPost.reserve(pass.commentsByPost.size());
    for (auto it = pass.commentsByPost.cbegin(); it != pass.commentsByPost.cend(); ++it)
        merged.commentsByPost.insert(it.key(), QList<PostComment>(it->cbegin(), it->cend()));

    for (auto it = shown.commentsByPost.cbegin(); it != shown.commentsByPost.cend(); ++it) {
        QList<PostComment> carried;
        for (const PostComment& comment : *it) {
            if (carriesComment(comment, deletedCommentIds, now))
                carried.append(comment);
        }
        if (carried.isEmpty())
            continue;
        QList<PostComment>& listed = merged.commentsByPost[it.key()];
        for (const PostComment& comment : carried) {
            const auto match = std::find_if(listed.begin(), listed.end(),
                [&comment](const PostComment& candidate) { return commentsMatch(comment, candidate); });
            if (match == listed.end())
                listed.append(comment);
            else if (comment.isEdited && !match->isEdited)
                *match = comment;
        }
    }
    for (auto it = merged.commentsByPost.begin(); it != merged.commentsByPost.end(); ++it) {
        std::stable_sort(it->begin(), it->end(), [](const PostComment& a, const PostComment& b) {
            return a.createdAt.microsecondsSinceEpoch() < b.createdAt.microsecondsSinceEpoch();
        });
    }
    for (PostDto& post : merged.posts) {
        const auto comments = merged.commentsByPost.constFind(post.id);
        if (comments != merged.commentsByPost.cend() && comments->size() != post.commentsCount)
            post.commentsCount = comments->size();
    }
    return merged;
}

} // namespace zv::feedmerge
