// The feed state holder's comments and single posts: a comment shown at once and confirmed or taken back, the
// history paged in where a post's comments may lie, and a linked post brought into the feed.
#include "features/social/state/feed_notifier.h"

#include "core/matrix/providers/matrix_service_session_access.h"
#include "core/matrix/rooms/detached_work.h"
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/session/matrix_service.h"
#include "core/matrix/social_service/matrix_social_service.h"
#include "core/utils/display_name_sanitizer.h"
#include "features/social/state/feed_action_support.h"
#include "features/social/state/feed_merge.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/member.h"
#include "platform/matrix/timeline/timeline.h"

#include <QDebug>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace zv {

using namespace feedactions;

namespace {

MatrixRoomServiceImpl* roomServiceIfCreated()
{
    return qobject_cast<MatrixRoomServiceImpl*>(MatrixServiceSessionAccess::instance().roomService());
}

bool usableName(const std::optional<QString>& name)
{
    if (!name)
        return false;
    const QString trimmed = name->trimmed();
    return !trimmed.isEmpty() && trimmed != u"Tôi"_s && !DisplayNameSanitizer::isRawOrInvalid(trimmed);
}

std::optional<QString> nonEmpty(const std::optional<QString>& value)
{
    if (value && !value->trimmed().isEmpty())
        return value->trimmed();
    return std::nullopt;
}

// The post's list without the entry of that id; whether it was there.
bool removeEntry(QList<PostComment>& comments, const QString& id)
{
    const auto before = comments.size();
    comments.removeIf([&id](const PostComment& comment) { return comment.id == id; });
    return comments.size() != before;
}

} // namespace

QCoro::Task<void> FeedNotifier::addComment(QString postId, QString content, std::optional<QString> replyToAuthorName,
    std::optional<QString> replyToCommentId, std::optional<QString> imageUrl, QStringList mentions)
{
    const QString text = content.trimmed();
    const bool hasImage = imageUrl && !imageUrl->isEmpty();
    if (text.isEmpty() && !hasImage)
        co_return;
    const std::weak_ptr<int> alive = life_;
    const quint64 generation = accountGeneration_;

    QString authorId = viewerId();
    if (authorId.isEmpty())
        authorId = u"@user:"_s + deps_.defaultMatrixDomain;
    const std::optional<PostDto> post = state().postById(postId);

    std::optional<matrix::Member> member;
    MatrixRoomServiceImpl* rooms = roomServiceIfCreated();
    if (rooms) {
        // Without a client the Matrix service's own error ends the comment before anything changed.
        matrix::Client& client = matrix().client();
        QString roomId;
        if (post)
            roomId = post->roomId.value_or(QString());
        if (const std::shared_ptr<matrix::Room> room = client.room(roomId))
            member = rooms->safeGetUserFromMemory(*room, authorId);
    }

    std::optional<MatrixProfile> profile;
    if (deps_.ownProfile) {
        auto reading = deps_.ownProfile();
        profile = co_await std::move(reading);
        if (alive.expired() || !stillCurrent(generation))
            co_return;
    }

    std::optional<QString> name;
    if (profile && profile->displayName)
        name = profile->displayName;
    if (!usableName(name))
        name = social().getCachedDisplayName(authorId);
    if (!usableName(name) && member)
        name = member->displayName();
    QString authorName;
    if (usableName(name))
        authorName = name->trimmed();
    else
        authorName = DisplayNameSanitizer::cleanMatrixId(authorId, u"Thành viên"_s);

    const auto toWeb = [rooms](const QString& url) -> std::optional<QString> {
        if (url.trimmed().isEmpty())
            return std::nullopt;
        if (rooms && url.startsWith(u"mxc://"_s))
            return rooms->mxcToHttpUrl(url);
        return url.trimmed();
    };
    std::optional<QString> avatar;
    if (profile && profile->avatarUrl)
        avatar = toWeb(*profile->avatarUrl);
    if (!avatar)
        avatar = nonEmpty(social().getCachedAvatarUrl(authorId));
    if (!avatar && member)
        avatar = toWeb(member->avatarUrl());

    PostComment optimistic;
    optimistic.id = u"cmt_"_s + QString::number(nowMs());
    optimistic.postId = postId;
    optimistic.authorId = authorId;
    optimistic.authorName = authorName;
    optimistic.authorAvatar = avatar;
    optimistic.content = text;
    if (hasImage)
        optimistic.imageUrl = imageUrl;
    optimistic.replyToAuthorName = replyToAuthorName;
    optimistic.replyToCommentId = replyToCommentId;
    optimistic.createdAt = now();
    const QString localId = optimistic.id;

    {
        QHash<QString, QList<PostComment>> comments = state().commentsByPost;
        QList<PostComment> list = comments.value(postId);
        list.append(optimistic);
        comments.insert(postId, list);
        QList<PostDto> posts = state().posts;
        for (PostDto& entry : posts) {
            if (entry.id == postId)
                entry = entry.copyWith({.commentsCount = heldCount(entry.commentsCount + 1)});
        }
        publish({.posts = posts, .commentsByPost = comments});
        auto postsWrite = savePosts(posts);
        co_await std::move(postsWrite);
        auto commentsWrite = saveComments(comments);
        co_await std::move(commentsWrite);
        if (alive.expired())
            co_return;
    }

    try {
        std::optional<QString> replyToAuthorId;
        if (replyToCommentId) {
            const QList<PostComment> current = state().commentsByPost.value(postId);
            const auto target = std::find_if(current.cbegin(), current.cend(),
                [&replyToCommentId](const PostComment& comment) { return comment.id == *replyToCommentId; });
            if (target != current.cend())
                replyToAuthorId = target->authorId;
        }
        MatrixSocialService::CommentOptions options;
        if (hasImage)
            options.imageUrl = imageUrl;
        options.mentions = mentions;
        if (post) {
            if (!post->author.matrixId.isEmpty())
                options.postAuthorId = post->author.matrixId;
            else
                options.postAuthorId = post->author.id;
        }
        options.replyToAuthorId = replyToAuthorId;
        options.replyToAuthorName = replyToAuthorName;
        std::optional<QString> roomId;
        if (post)
            roomId = post->roomId;
        auto writing = social().addComment(postId, replyToCommentId, roomId, text, std::move(options));
        const std::optional<QString> eventId = co_await std::move(writing);
        if (alive.expired() || !stillCurrent(generation))
            co_return;
        if (!eventId || eventId->isEmpty())
            throw SocialDeletionException(SocialDeletionErrorCode::networkError,
                u"Máy chủ chưa xác nhận bình luận."_s);

        QList<PostComment> list = state().commentsByPost.value(postId);
        const auto found = std::find_if(list.begin(), list.end(),
            [&localId](const PostComment& comment) { return comment.id == localId; });
        if (found != list.end()) {
            *found = found->copyWith({.id = *eventId});
            QHash<QString, QList<PostComment>> comments = state().commentsByPost;
            comments.insert(postId, list);
            publish({.commentsByPost = comments});
            auto confirming = saveComments(comments);
            co_await std::move(confirming);
            if (alive.expired())
                co_return;
        }
        startSyncFromMatrix(activeUserId_, accountGeneration_, false);
        co_return;
    } catch (const std::exception& error) {
        qDebug().noquote() << u"⚠️ addComment Matrix error: "_s + errorText(error);
        if (alive.expired() || !stillCurrent(generation))
            throw;
        // Only this comment is taken back: what a pass published meanwhile stays. Its +1 goes with it; when a
        // pass already replaced the list, the pass's counts stand as they are.
        QHash<QString, QList<PostComment>> comments = state().commentsByPost;
        QList<PostComment> list = comments.value(postId);
        if (removeEntry(list, localId)) {
            comments.insert(postId, list);
            QList<PostDto> posts = state().posts;
            for (PostDto& entry : posts) {
                if (entry.id == postId)
                    entry = entry.copyWith({.commentsCount = heldCount(entry.commentsCount - 1)});
            }
            publish({.posts = posts, .commentsByPost = comments});
            runQuietly(savePosts(posts));
            runQuietly(saveComments(comments));
        }
        throw;
    }
}

QCoro::Task<FeedHistoryPage> FeedNotifier::pageHistory(QString roomId, int count)
{
    if (deps_.pageRoomHistory) {
        auto paging = deps_.pageRoomHistory(roomId, count);
        co_return co_await std::move(paging);
    }
    matrix::Client* client = matrix().currentClient();
    if (!client || !client->room(roomId))
        co_return FeedHistoryPage::absent;
    const QPointer<matrix::Client> guard(client);
    auto opening = client->openTimeline(roomId, {}, matrix::Timeline::kDefaultInitialEvents);
    std::unique_ptr<matrix::Timeline> timeline = co_await std::move(opening);
    FeedHistoryPage result = FeedHistoryPage::exhausted;
    try {
        if (guard && timeline->canRequestHistory()) {
            auto requesting = timeline->requestHistory(count);
            co_await std::move(requesting);
            result = FeedHistoryPage::paged;
        }
    } catch (...) {
        timeline->cancelSubscriptions();
        throw;
    }
    timeline->cancelSubscriptions();
    co_return result;
}

QCoro::Task<void> FeedNotifier::fetchCommentsForPost(QString postId, std::optional<QString> preferredRoomId)
{
    const std::weak_ptr<int> alive = life_;
    try {
        if (!deps_.pageRoomHistory && !matrix().currentClient())
            co_return;
        QStringList candidates;
        const auto add = [&candidates](const QString& id) {
            if (!id.isEmpty() && !candidates.contains(id))
                candidates.append(id);
        };
        if (preferredRoomId)
            add(preferredRoomId->trimmed());
        if (const std::optional<PostDto> post = state().postById(postId); post && post->roomId)
            add(*post->roomId);
        for (const QString& id : social().getKnownSocialRoomIds())
            add(id);

        int paged = 0;
        for (const QString& roomId : candidates) {
            if (paged >= kCommentRoomsPaged)
                break;
            try {
                auto paging = pageHistory(roomId, kCommentHistoryEvents);
                const FeedHistoryPage page = co_await std::move(paging);
                if (page == FeedHistoryPage::paged)
                    ++paged;
            } catch (const std::exception& error) {
                qDebug().noquote() << u"⚠️ Comment history of "_s + roomId + u": "_s + errorText(error);
            }
            if (alive.expired())
                co_return;
        }
        auto run = syncFromMatrix(activeUserId_, accountGeneration_, false);
        co_await std::move(run);
    } catch (const std::exception& error) {
        qDebug().noquote() << u"⚠️ Error fetching comments for post "_s + postId + u": "_s + errorText(error);
    }
}

QCoro::Task<FeedPostLookup> FeedNotifier::ensurePostLoaded(QString postId, std::optional<QString> roomId)
{
    const QString id = postId.trimmed();
    if (id.isEmpty())
        co_return FeedPostLookup{};
    if (std::optional<PostDto> held = state().postById(id))
        co_return FeedPostLookup{.post = std::move(held)};
    const std::weak_ptr<int> alive = life_;
    const quint64 generation = accountGeneration_;
    auto looking = social().resolveAndFetchPostById(id, roomId);
    const MatrixSocialService::PostLookupResult found = co_await std::move(looking);
    FeedPostLookup result{.post = found.post, .resolvedCommentId = found.resolvedCommentId,
        .resolvedProfileUserId = found.resolvedProfileUserId};
    if (alive.expired() || !stillCurrent(generation) || !found.post)
        co_return result;
    const PostDto& post = *found.post;
    if (!state().postById(post.id)) {
        QList<PostDto> posts{post};
        posts.append(state().posts);
        posts = feedmerge::deduplicatePosts(posts);
        std::stable_sort(posts.begin(), posts.end(),
            [](const PostDto& a, const PostDto& b) {
                return a.createdAt.microsecondsSinceEpoch() > b.createdAt.microsecondsSinceEpoch();
            });
        publish({.posts = posts});
        runQuietly(savePosts(posts));
    }
    std::optional<QString> preferred = roomId;
    if (!preferred || preferred->trimmed().isEmpty())
        preferred = post.roomId;
    runQuietly(fetchCommentsForPost(post.id, preferred));
    co_return result;
}

} // namespace zv
