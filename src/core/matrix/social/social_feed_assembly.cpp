#include "core/matrix/social/social_feed_assembly.h"

#include "core/utils/display_name_sanitizer.h"

#include <algorithm>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace zv::socialfeed {

namespace {

// A name a writer put in that says nothing: empty, the writer's own "Tôi", the placeholder, or a raw id.
bool isPlaceholderName(const std::optional<QString>& name)
{
    const QString trimmed = name ? name->trimmed() : QString();
    return trimmed.isEmpty() || trimmed == u"Tôi" || trimmed == u"Thành viên"
        || DisplayNameSanitizer::isRawOrInvalid(trimmed);
}

std::optional<QString> readableAvatar(const std::optional<QString>& avatar, const QString& userId,
    const StoredItemLookups& lookups)
{
    if (!avatar || avatar->trimmed().isEmpty())
        return lookups.cachedAvatarUrl(userId);
    if (auto http = lookups.mxcToHttp(*avatar))
        return http;
    return avatar;
}

qint64 secondsBetween(const MicroDateTime& a, const MicroDateTime& b)
{
    return std::llabs((a.microsecondsSinceEpoch() - b.microsecondsSinceEpoch()) / 1'000'000);
}

qint64 micros(const MicroDateTime& time)
{
    return time.microsecondsSinceEpoch();
}

} // namespace

void mergeStoredComments(FeedPassTables& pass, const std::vector<PostComment>& stored,
    const StoredItemLookups& lookups)
{
    for (const PostComment& comment : stored) {
        if (pass.deletionSet.contains(comment.id))
            continue;
        PostComment copy = comment;
        if (isPlaceholderName(copy.authorName)) {
            if (auto cached = lookups.cachedDisplayName(copy.authorId))
                copy.authorName = *cached;
            else
                copy.authorName = DisplayNameSanitizer::cleanMatrixId(copy.authorId, u"Thành viên"_s);
        }
        copy.authorAvatar = readableAvatar(copy.authorAvatar, copy.authorId, lookups);
        std::vector<PostComment>& list = pass.commentsByPost[copy.postId];
        const bool listed = std::any_of(list.begin(), list.end(), [&copy](const PostComment& other) {
            return other.id == copy.id
                || (other.authorId == copy.authorId && other.content == copy.content
                    && secondsBetween(other.createdAt, copy.createdAt) <= 5);
        });
        if (!listed)
            list.push_back(std::move(copy));
    }
    for (auto it = pass.commentsByPost.begin(); it != pass.commentsByPost.end(); ++it) {
        std::stable_sort(it->begin(), it->end(),
            [](const PostComment& a, const PostComment& b) { return micros(a.createdAt) < micros(b.createdAt); });
    }
}

void mergeStoredPosts(FeedPassTables& pass, const std::vector<PostDto>& stored, const StoredItemLookups& lookups)
{
    for (const PostDto& post : stored) {
        if (pass.deletionSet.contains(post.id))
            continue;
        const QString content = post.content.trimmed();
        const QString group = post.groupId.value_or(QString());
        const bool listed = std::any_of(pass.posts.begin(), pass.posts.end(), [&](const PostDto& other) {
            return other.id == post.id
                || (other.author.matrixId == post.author.matrixId && other.content.trimmed() == content
                    && other.groupId.value_or(QString()) == group
                    && secondsBetween(other.createdAt, post.createdAt) <= 120);
        });
        if (listed)
            continue;
        PostDto copy = post;
        if (isPlaceholderName(copy.author.displayName)) {
            if (auto cached = lookups.cachedDisplayName(copy.author.matrixId))
                copy.author.displayName = *cached;
        }
        copy.author.avatarUrl = readableAvatar(copy.author.avatarUrl, copy.author.matrixId, lookups);
        if (const auto tally = pass.reactionTallies.constFind(post.id); tally != pass.reactionTallies.cend()
            && !tally->isEmpty()) {
            qint64 sum = 0;
            for (qint64 count : *tally)
                sum += count;
            copy.likesCount = sum;
        }
        if (const auto own = pass.ownReactions.constFind(post.id); own != pass.ownReactions.cend()) {
            copy.isLiked = true;
            const auto known = reactiontype::tryResolve(*own);
            copy.userReaction = known ? reactiontype::code(*known) : *own;
        }
        pass.posts.push_back(std::move(copy));
    }
    for (PostDto& post : pass.posts) {
        if (const auto comments = pass.commentsByPost.constFind(post.id); comments != pass.commentsByPost.cend())
            post.commentsCount = static_cast<qint64>(comments->size());
    }
}

MatrixSocialTimelineData finishPass(FeedPassTables& pass)
{
    MatrixSocialTimelineData out;
    out.posts = std::move(pass.posts);
    std::stable_sort(out.posts.begin(), out.posts.end(),
        [](const PostDto& a, const PostDto& b) { return micros(a.createdAt) > micros(b.createdAt); });
    out.stories = std::move(pass.stories);
    std::stable_sort(out.stories.begin(), out.stories.end(),
        [](const StoryItem& a, const StoryItem& b) { return micros(a.createdAt) > micros(b.createdAt); });
    out.commentsByPost = std::move(pass.commentsByPost);
    out.notifications = std::move(pass.notifications);
    std::stable_sort(out.notifications.begin(), out.notifications.end(),
        [](const SocialNotificationItem& a, const SocialNotificationItem& b) {
            return micros(a.createdAt) > micros(b.createdAt);
        });
    return out;
}

double postRankScore(const PostDto& post, qint64 nowMicros)
{
    // Whole minutes, truncated toward zero; a post dated ahead counts as new.
    const qint64 minutes = std::max<qint64>(0, (nowMicros - micros(post.createdAt)) / 60'000'000);
    return 2.0 * static_cast<double>(post.likesCount) + 5.0 * static_cast<double>(post.commentsCount)
        - static_cast<double>(minutes) / 60.0;
}

namespace {

// One order for both list kinds: a copy the caller's list is not changed by.
template <typename List>
List sortedPosts(const List& posts, const QString& sortMode, qint64 nowMicros)
{
    if (sortMode != u"RANKED") {
        List copy = posts;
        std::stable_sort(copy.begin(), copy.end(),
            [](const PostDto& a, const PostDto& b) { return micros(a.createdAt) > micros(b.createdAt); });
        return copy;
    }
    // Scored once each, then ordered by index, so a sort of thousands of posts copies each post once.
    struct Scored
    {
        double score;
        qint64 created;
        std::size_t index;
    };
    std::vector<Scored> scored;
    scored.reserve(std::size_t(posts.size()));
    for (std::size_t i = 0; i < std::size_t(posts.size()); ++i)
        scored.push_back({postRankScore(posts[i], nowMicros), micros(posts[i].createdAt), i});
    std::stable_sort(scored.begin(), scored.end(), [](const Scored& a, const Scored& b) {
        if (a.score != b.score)
            return a.score > b.score;
        return a.created > b.created;
    });
    List out;
    out.reserve(posts.size());
    for (const Scored& item : scored)
        out.push_back(posts[item.index]);
    return out;
}

} // namespace

std::vector<PostDto> sortPosts(const std::vector<PostDto>& posts, const QString& sortMode, qint64 nowMicros)
{
    return sortedPosts(posts, sortMode, nowMicros);
}

QList<PostDto> sortPosts(const QList<PostDto>& posts, const QString& sortMode, qint64 nowMicros)
{
    return sortedPosts(posts, sortMode, nowMicros);
}

} // namespace zv::socialfeed
