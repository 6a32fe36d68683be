// The actions of the feed state holder on one post or comment: emotions, votes and event answers, bookmarks,
// hiding, deletions, comment edits and share counts.
#include "features/social/state/feed_notifier.h"

#include "core/matrix/rooms/detached_work.h"
#include "core/matrix/rooms/room_service_clock.h"
#include "core/matrix/session/matrix_service.h"
#include "core/matrix/social_service/matrix_social_service.h"
#include "core/services/app_log_service.h"
#include "core/utils/display_name_sanitizer.h"
#include "features/social/state/feed_action_support.h"
#include "features/social/state/feed_merge.h"
#include "features/social/state/feed_preferences.h"
#include "platform/matrix/client/client.h"

#include <QDebug>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace zv {

using namespace feedactions;

// -- reactions, votes and answers ---------------------------------------------------------------------------------

QCoro::Task<void> FeedNotifier::reactPost(QString postId, ReactionType reaction)
{
    const QList<PostDto> snapshot = state().posts;
    bool isRemove = false;
    std::optional<ReactionType> previous;
    QList<PostDto> posts = snapshot;
    bool held = false;
    for (PostDto& post : posts) {
        if (post.id != postId)
            continue;
        held = true;
        const std::optional<ReactionType> current = reactiontype::tryResolve(post.userReaction);
        if (post.isLiked && current == reaction) {
            isRemove = true;
            post = post.copyWith({.isLiked = false, .likesCount = heldCount(post.likesCount - 1),
                .clearUserReaction = true});
        } else {
            if (post.isLiked)
                previous = current;
            qint64 likes = post.likesCount;
            if (!post.isLiked)
                likes = heldCount(likes + 1);
            post = post.copyWith({.isLiked = true, .likesCount = likes,
                .userReaction = reactiontype::code(reaction)});
        }
    }
    if (held) {
        publish({.posts = posts});
        runQuietly(savePosts(posts));
    }
    runQuietly(sendPostReaction(snapshot, postId, reaction, previous, isRemove, accountGeneration_));
    co_return;
}

QCoro::Task<void> FeedNotifier::sendPostReaction(QList<PostDto> snapshot, QString postId, ReactionType reaction,
    std::optional<ReactionType> previous, bool isRemove, quint64 generation)
{
    const std::weak_ptr<int> alive = life_;
    const std::optional<PostDto> post = state().postById(postId);
    std::optional<QString> roomId;
    std::optional<QString> author;
    if (post) {
        roomId = post->roomId;
        author = post->author.matrixId;
        if (author->isEmpty())
            author = post->author.id;
    }
    MatrixSocialService* service = &social();
    try {
        // A new emotion takes the viewer's earlier one back first, so that only the current one stays on the
        // post: also when the feed shown was older than the server (a pass that read before the last tap's
        // emotion arrived) and knew of no earlier one.
        if (!isRemove) {
            QString withdrawn = reactiontype::emoji(reaction);
            if (previous)
                withdrawn = reactiontype::emoji(*previous);
            auto withdrawing = service->sendReaction(withdrawn, postId, roomId, true, author, postId);
            co_await std::move(withdrawing);
            if (alive.expired())
                co_return;
        }
        auto sending = service->sendReaction(reactiontype::emoji(reaction), postId, roomId, isRemove, author, postId);
        co_await std::move(sending);
    } catch (const std::exception& error) {
        // The server already holds this emotion (a repeat from a stale view): what the tap wanted is there.
        if (isDuplicateAnnotation(error))
            co_return;
        qDebug().noquote() << u"⚠️ reactPost Matrix background error: "_s + errorText(error);
        if (alive.expired() || !stillCurrent(generation))
            co_return;
        publish({.posts = snapshot});
        runQuietly(savePosts(snapshot));
    }
}

QCoro::Task<void> FeedNotifier::reactComment(QString postId, QString commentId, ReactionType reaction)
{
    QList<PostComment> comments = state().commentsByPost.value(postId);
    const auto found = std::find_if(comments.begin(), comments.end(),
        [&commentId](const PostComment& comment) { return comment.id == commentId; });
    if (found == comments.end())
        co_return;
    const QString viewer = viewerId();
    const PostComment comment = *found;
    const bool isRemove = comment.userReaction == reaction;
    QStringList likedBy = comment.likedByUsers;
    QMap<QString, qint64> counters = countersByEmoji(comment.reactions);
    QMap<QString, QString> byUsers;
    for (auto it = comment.reactionsByUsers.cbegin(); it != comment.reactionsByUsers.cend(); ++it) {
        QString key = it.value();
        if (const auto resolved = reactiontype::tryResolve(key))
            key = reactiontype::emoji(*resolved);
        byUsers.insert(it.key(), key);
    }
    const QString emoji = reactiontype::emoji(reaction);
    PostComment changed;
    if (isRemove) {
        likedBy.removeAll(viewer);
        byUsers.remove(viewer);
        decrement(counters, emoji);
        changed = comment.copyWith({.clearUserReaction = true, .isLiked = false, .likedByUsers = likedBy,
            .likesCount = heldCount(comment.likesCount - 1), .reactions = counters, .reactionsByUsers = byUsers});
    } else {
        qint64 likes = comment.likesCount;
        if (!comment.userReaction) {
            if (!likedBy.contains(viewer))
                likedBy.append(viewer);
            likes = heldCount(likes + 1);
        } else {
            decrement(counters, reactiontype::emoji(*comment.userReaction));
        }
        byUsers.insert(viewer, emoji);
        counters.insert(emoji, counters.value(emoji, 0) + 1);
        changed = comment.copyWith({.isLiked = true, .likedByUsers = likedBy, .likesCount = likes,
            .reactions = counters, .reactionsByUsers = byUsers, .userReaction = reaction});
    }
    *found = changed;
    QHash<QString, QList<PostComment>> all = state().commentsByPost;
    all.insert(postId, comments);
    publish({.commentsByPost = all});
    runQuietly(saveComments(all));
    runQuietly(sendCommentReaction(postId, commentId, comment.authorId, reaction, comment.userReaction, isRemove));
}

QCoro::Task<void> FeedNotifier::sendCommentReaction(QString postId, QString commentId, QString authorId,
    ReactionType reaction, std::optional<ReactionType> previous, bool isRemove)
{
    const std::weak_ptr<int> alive = life_;
    std::optional<QString> roomId;
    if (const std::optional<PostDto> post = state().postById(postId))
        roomId = post->roomId;
    MatrixSocialService* service = &social();
    try {
        if (!isRemove) {
            QString withdrawn = reactiontype::emoji(reaction);
            if (previous)
                withdrawn = reactiontype::emoji(*previous);
            auto withdrawing = service->sendReaction(withdrawn, commentId, roomId, true, authorId, postId, commentId);
            co_await std::move(withdrawing);
            if (alive.expired())
                co_return;
        }
        auto sending = service->sendReaction(reactiontype::emoji(reaction), commentId, roomId, isRemove, authorId,
            postId, commentId);
        co_await std::move(sending);
    } catch (const std::exception& error) {
        qDebug().noquote() << u"⚠️ reactComment Matrix background error: "_s + errorText(error);
    }
}

QCoro::Task<void> FeedNotifier::votePoll(QString postId, int optionIndex)
{
    const QString viewer = viewerId();
    if (viewer.isEmpty())
        co_return;
    const std::optional<PostDto> post = state().postById(postId);
    if (!post || !post->pollData)
        co_return;
    QMap<int, QStringList> votes = post->pollData->votesByOption;
    QStringList& chosen = votes[optionIndex];
    if (chosen.contains(viewer)) {
        chosen.removeAll(viewer);
    } else {
        if (!post->pollData->allowMultiple) {
            for (auto it = votes.begin(); it != votes.end(); ++it)
                it->removeAll(viewer);
        }
        votes[optionIndex].append(viewer);
    }
    const SocialPollData poll = post->pollData->copyWith(votes);
    QList<PostDto> posts = state().posts;
    for (PostDto& entry : posts) {
        if (entry.id == postId)
            entry = entry.copyWith({.pollData = poll});
    }
    publish({.posts = posts});
    runQuietly(savePosts(posts));
    auto voting = social().votePollOption(post->pollData->allowMultiple, optionIndex, postId, post->roomId);
    co_await std::move(voting);
}

QCoro::Task<void> FeedNotifier::rsvpEvent(QString postId, QString status)
{
    const QString viewer = viewerId();
    if (viewer.isEmpty())
        co_return;
    const std::optional<PostDto> post = state().postById(postId);
    if (!post || !post->eventData)
        co_return;
    QStringList going = post->eventData->goingUserIds;
    QStringList interested = post->eventData->interestedUserIds;
    const auto answer = [&viewer](QStringList& chosen, QStringList& other) {
        if (chosen.contains(viewer)) {
            chosen.removeAll(viewer);
        } else {
            chosen.append(viewer);
            other.removeAll(viewer);
        }
    };
    if (status == u"going")
        answer(going, interested);
    else if (status == u"interested")
        answer(interested, going);
    const SocialEventData event = post->eventData->copyWith(going, interested);
    QList<PostDto> posts = state().posts;
    for (PostDto& entry : posts) {
        if (entry.id == postId)
            entry = entry.copyWith({.eventData = event});
    }
    publish({.posts = posts});
    runQuietly(savePosts(posts));
    auto answering = social().rsvpEvent(postId, post->roomId, status);
    co_await std::move(answering);
}

// -- bookmarks, hiding, deleting and sharing ----------------------------------------------------------------------

QCoro::Task<bool> FeedNotifier::toggleSavePost(QString postId, std::optional<PostDto> shownPost)
{
    if (isPostSaved(postId)) {
        auto removing = unsavePost(postId);
        co_await std::move(removing);
        co_return false;
    }
    auto saving = savePost(postId, std::move(shownPost));
    co_await std::move(saving);
    co_return true;
}

QCoro::Task<void> FeedNotifier::savePost(QString postId, std::optional<PostDto> shownPost)
{
    const std::weak_ptr<int> alive = life_;
    const quint64 generation = accountGeneration_;
    std::optional<PostDto> post = state().postById(postId);
    if (!post)
        post = std::move(shownPost);
    if (!post)
        co_return;
    QSet<QString> saved = state().savedPostIds;
    saved.insert(postId);
    publish({.savedPostIds = saved});
    try {
        auto storing = social().savePostToBookmarks(*post);
        co_await std::move(storing);
    } catch (const std::exception& error) {
        qDebug().noquote() << u"⚠️ savePost error: "_s + errorText(error);
        if (!alive.expired() && stillCurrent(generation)) {
            QSet<QString> restored = state().savedPostIds;
            restored.remove(postId);
            publish({.savedPostIds = restored});
        }
        throw;
    }
}

QCoro::Task<void> FeedNotifier::unsavePost(QString postId)
{
    const std::weak_ptr<int> alive = life_;
    const quint64 generation = accountGeneration_;
    QSet<QString> saved = state().savedPostIds;
    saved.remove(postId);
    publish({.savedPostIds = saved});
    try {
        auto removing = social().removePostFromBookmarks(postId);
        co_await std::move(removing);
    } catch (const std::exception& error) {
        qDebug().noquote() << u"⚠️ unsavePost error: "_s + errorText(error);
        if (!alive.expired() && stillCurrent(generation)) {
            QSet<QString> restored = state().savedPostIds;
            restored.insert(postId);
            publish({.savedPostIds = restored});
        }
        throw;
    }
}

QCoro::Task<void> FeedNotifier::hidePost(QString postId)
{
    QList<PostDto> posts = state().posts;
    posts.removeIf([&postId](const PostDto& post) { return post.id == postId; });
    publish({.posts = posts});
    auto saving = savePosts(posts);
    co_await std::move(saving);
}

QCoro::Task<SocialDeletionResult> FeedNotifier::deletePost(QString postId, std::optional<PostDto> shownPost)
{
    const std::weak_ptr<int> alive = life_;
    const quint64 generation = accountGeneration_;
    std::optional<PostDto> post = state().postById(postId);
    if (!post)
        post = std::move(shownPost);
    if (!post)
        co_return SocialDeletionResult{};
    const QString viewer = viewerId();
    if (!viewer.isEmpty() && viewer != post->author.id && viewer != post->author.matrixId
        && !post->author.id.isEmpty())
        throw SocialDeletionException(SocialDeletionErrorCode::forbidden,
            u"Bạn chỉ có thể xóa bài viết do chính mình đăng."_s);
    QString author = post->author.matrixId;
    if (author.isEmpty())
        author = post->author.id;
    auto deleting = social().deletePost(author, postId, post->roomId);
    const SocialDeletionResult result = co_await std::move(deleting);
    if (alive.expired() || !stillCurrent(generation))
        co_return result;
    QList<PostDto> posts = state().posts;
    posts.removeIf([&postId](const PostDto& entry) { return entry.id == postId; });
    QHash<QString, QList<PostComment>> comments = state().commentsByPost;
    comments.remove(postId);
    publish({.posts = posts, .commentsByPost = comments});
    auto postsWrite = savePosts(posts);
    co_await std::move(postsWrite);
    auto commentsWrite = saveComments(comments);
    co_await std::move(commentsWrite);
    co_return result;
}

QCoro::Task<SocialDeletionResult> FeedNotifier::deleteComment(QString postId, QString commentId)
{
    const std::weak_ptr<int> alive = life_;
    const quint64 generation = accountGeneration_;
    QList<PostComment> comments = state().commentsByPost.value(postId);
    const auto found = std::find_if(comments.cbegin(), comments.cend(),
        [&commentId](const PostComment& comment) { return comment.id == commentId; });
    if (found == comments.cend())
        co_return SocialDeletionResult{};
    const PostComment comment = *found;
    const QString viewer = viewerId();
    if (viewer.isEmpty() || (!comment.authorId.isEmpty() && comment.authorId != viewer))
        throw SocialDeletionException(SocialDeletionErrorCode::forbidden,
            u"Bạn chỉ có thể xóa bình luận của chính mình."_s);
    std::optional<QString> roomId;
    if (const std::optional<PostDto> post = state().postById(postId))
        roomId = post->roomId;
    auto deleting = social().deleteComment(comment.authorId, commentId, roomId);
    const SocialDeletionResult result = co_await std::move(deleting);
    if (alive.expired() || !stillCurrent(generation))
        co_return result;
    QList<PostComment> kept = state().commentsByPost.value(postId);
    kept.removeIf([&commentId](const PostComment& entry) { return entry.id == commentId; });
    QHash<QString, QList<PostComment>> all = state().commentsByPost;
    all.insert(postId, kept);
    QList<PostDto> posts = state().posts;
    for (PostDto& entry : posts) {
        if (entry.id == postId)
            entry = entry.copyWith({.commentsCount = heldCount(entry.commentsCount - 1)});
    }
    publish({.posts = posts, .commentsByPost = all});
    auto postsWrite = savePosts(posts);
    co_await std::move(postsWrite);
    auto commentsWrite = saveComments(all);
    co_await std::move(commentsWrite);
    co_return result;
}

QCoro::Task<void> FeedNotifier::editComment(QString postId, QString commentId, QString text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        co_return;
    QList<PostComment> comments = state().commentsByPost.value(postId);
    const auto found = std::find_if(comments.begin(), comments.end(),
        [&commentId](const PostComment& comment) { return comment.id == commentId; });
    if (found == comments.end())
        co_return;
    const QString viewer = viewerId();
    if (!viewer.isEmpty() && !found->authorId.isEmpty() && found->authorId != viewer)
        throw SocialDeletionException(SocialDeletionErrorCode::forbidden,
            u"Bạn chỉ có thể chỉnh sửa bình luận của chính mình."_s);
    const PostComment changed = found->copyWith({.content = trimmed, .editedAt = now(), .isEdited = true});
    *found = changed;
    QHash<QString, QList<PostComment>> all = state().commentsByPost;
    all.insert(postId, comments);
    publish({.commentsByPost = all});
    auto saving = saveComments(all);
    co_await std::move(saving);
    std::optional<QString> roomId;
    if (const std::optional<PostDto> post = state().postById(postId))
        roomId = post->roomId;
    auto sending = social().editComment(postId, roomId, changed);
    co_await std::move(sending);
}

QCoro::Task<void> FeedNotifier::incrementShareCount(QString postId)
{
    QList<PostDto> posts = state().posts;
    for (PostDto& entry : posts) {
        if (entry.id == postId)
            entry = entry.copyWith({.sharesCount = entry.sharesCount + 1});
    }
    publish({.posts = posts});
    auto saving = savePosts(posts);
    co_await std::move(saving);
}


} // namespace zv
