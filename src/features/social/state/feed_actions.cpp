// The actions of the feed state holder: the filtered feed, posts and follows, the company feed, reactions,
// votes and answers, bookmarks, deletions, stories and the read marks of the activity list.
#include "features/social/state/feed_notifier.h"

#include "core/matrix/rooms/detached_work.h"
#include "core/matrix/rooms/room_service_clock.h"
#include "core/matrix/session/matrix_service.h"
#include "core/matrix/social_service/matrix_social_service.h"
#include "core/services/app_log_service.h"
#include "core/utils/display_name_sanitizer.h"
#include "features/social/state/feed_merge.h"
#include "features/social/state/feed_preferences.h"
#include "platform/matrix/api/matrix_exception.h"
#include "platform/matrix/client/client.h"

#include <QDebug>
#include <QRegularExpression>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

constexpr qint64 kMaxCount = 999999;

qint64 heldCount(qint64 value)
{
    return std::clamp<qint64>(value, 0, kMaxCount);
}

QString errorText(const std::exception& error)
{
    if (const auto* social = dynamic_cast<const SocialDeletionException*>(&error))
        return social->toString();
    return QString::fromUtf8(error.what());
}

// "#name" for every match of "#([\p{L}\p{N}_]+)", duplicates removed, in order of first appearance.
QStringList hashtagsOf(const QString& text)
{
    static const QRegularExpression pattern(u"#([\\p{L}\\p{N}_]+)"_s, QRegularExpression::UseUnicodePropertiesOption);
    QStringList tags;
    for (auto it = pattern.globalMatch(text); it.hasNext();) {
        const QString tag = u'#' + it.next().captured(1);
        if (!tags.contains(tag))
            tags.append(tag);
    }
    return tags;
}

bool isAuthor(const PostDto& post, const QString& viewer)
{
    return !viewer.isEmpty() && (post.author.id == viewer || post.author.matrixId == viewer);
}

// Reaction keys of a comment's counters as the reactions' emoji; counts of keys that become one are added.
QMap<QString, qint64> countersByEmoji(const QMap<QString, qint64>& reactions)
{
    QMap<QString, qint64> counters;
    for (auto it = reactions.cbegin(); it != reactions.cend(); ++it) {
        QString key = it.key();
        if (const auto resolved = reactiontype::tryResolve(key))
            key = reactiontype::emoji(*resolved);
        counters[key] += it.value();
    }
    return counters;
}

void decrement(QMap<QString, qint64>& counters, const QString& key)
{
    const qint64 left = counters.value(key, 1) - 1;
    if (left <= 0)
        counters.remove(key);
    else
        counters.insert(key, left);
}

bool isDuplicateAnnotation(const std::exception& error)
{
    const auto* server = dynamic_cast<const matrix::MatrixException*>(&error);
    return server && server->is("M_DUPLICATE_ANNOTATION");
}

} // namespace

// -- reads ------------------------------------------------------------------------------------------------------

QList<PostDto> FeedNotifier::filteredPosts() const
{
    FeedFilterContext context;
    context.viewerId = viewerId();
    MatrixSocialService* service = &social();
    context.isSocialPage = [service](const QString& roomId) { return service->isSocialPageRoomId(roomId); };
    context.isPublicSocialPage = [service](const QString& roomId) { return service->isPublicSocialPage(roomId); };
    const qint64 nowMicros = now().microsecondsSinceEpoch();
    context.sortPosts = [nowMicros](const QList<PostDto>& posts, const QString& mode) {
        return socialfeed::sortPosts(posts, mode, nowMicros);
    };
    return state().filteredPosts(context);
}

bool FeedNotifier::hasUnreadFeedContent() const
{
    return state().hasUnreadFeedContent(viewerId());
}

bool FeedNotifier::isPostSaved(const QString& postId) const
{
    return state().savedPostIds.contains(postId);
}

QList<PostDto> FeedNotifier::getSavedPosts() const
{
    const std::vector<PostDto> stored = social().loadSavedPostsFromAccountData();
    if (!stored.empty())
        return QList<PostDto>(stored.cbegin(), stored.cend());
    QList<PostDto> saved;
    for (const PostDto& post : state().posts) {
        if (state().savedPostIds.contains(post.id))
            saved.append(post);
    }
    return saved;
}

void FeedNotifier::setFilter(QString filter)
{
    publish({.currentFilter = std::move(filter)});
}

void FeedNotifier::setSortMode(QString sortMode)
{
    if (sortMode != u"LATEST" && sortMode != u"RANKED")
        return;
    publish({.sortMode = std::move(sortMode)});
}

// -- walls --------------------------------------------------------------------------------------------------------

QCoro::Task<void> FeedNotifier::waitForIdlePass()
{
    const std::weak_ptr<int> alive = life_;
    std::shared_ptr<RoomServiceClock> clock = deps_.clock;
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (alive.expired() || !isSyncing_)
            co_return;
        co_await ClockDelay{*clock, std::chrono::milliseconds(100)};
    }
}

QCoro::Task<void> FeedNotifier::syncGroupWall(QString roomId)
{
    const std::weak_ptr<int> alive = life_;
    const QString room = roomId.trimmed();
    if (room.isEmpty())
        co_return;
    auto loading = social().ensureRoomHistoryLoaded(room);
    co_await std::move(loading);
    if (alive.expired())
        co_return;
    auto waiting = waitForIdlePass();
    co_await std::move(waiting);
    if (alive.expired())
        co_return;
    auto run = syncFromMatrix(activeUserId_, accountGeneration_, true);
    co_await std::move(run);
}

QCoro::Task<void> FeedNotifier::syncUserWall(QString userId)
{
    const std::weak_ptr<int> alive = life_;
    auto loading = social().ensureUserPublicWallSynced(userId);
    co_await std::move(loading);
    if (alive.expired())
        co_return;
    auto waiting = waitForIdlePass();
    co_await std::move(waiting);
    if (alive.expired())
        co_return;
    std::optional<QString> user = activeUserId_;
    if (!user)
        user = viewerId();
    auto run = syncFromMatrix(user, accountGeneration_, true);
    co_await std::move(run);
}

QCoro::Task<void> FeedNotifier::connectFriend(QString userId)
{
    const std::weak_ptr<int> alive = life_;
    const quint64 generation = accountGeneration_;
    auto change = social().acceptFriendSharing(userId);
    co_await std::move(change);
    if (alive.expired() || !stillCurrent(generation))
        co_return;
    publish({.connectedFriendIds = social().getConnectedFriendIds()});
    auto again = refresh();
    co_await std::move(again);
}

QCoro::Task<void> FeedNotifier::disconnectFriend(QString userId)
{
    const std::weak_ptr<int> alive = life_;
    const quint64 generation = accountGeneration_;
    auto change = social().removeFriendSharing(userId);
    co_await std::move(change);
    if (alive.expired() || !stillCurrent(generation))
        co_return;
    publish({.connectedFriendIds = social().getConnectedFriendIds()});
    auto again = refresh();
    co_await std::move(again);
}

QCoro::Task<void> FeedNotifier::followUser(QString userId)
{
    const std::weak_ptr<int> alive = life_;
    const quint64 generation = accountGeneration_;
    auto change = social().followUser(userId);
    co_await std::move(change);
    if (alive.expired() || !stillCurrent(generation))
        co_return;
    publish({.followingUserIds = social().getFollowingUserIds()});
    auto again = refresh();
    co_await std::move(again);
}

QCoro::Task<void> FeedNotifier::unfollowUser(QString userId)
{
    const std::weak_ptr<int> alive = life_;
    const quint64 generation = accountGeneration_;
    auto change = social().unfollowUser(userId);
    co_await std::move(change);
    if (alive.expired() || !stillCurrent(generation))
        co_return;
    publish({.followingUserIds = social().getFollowingUserIds()});
    auto again = refresh();
    co_await std::move(again);
}

QCoro::Task<void> FeedNotifier::markFeedAsSeen()
{
    const qint64 seen = nowMs();
    publish({.lastSeenFeedTimestampMs = seen});
    if (const auto key = keyFor(QString::fromLatin1(FeedPreferences::kLastSeenKey), activeUserId_))
        prefs_->setInteger(*key, seen);
    co_return;
}

// -- posts --------------------------------------------------------------------------------------------------------

QCoro::Task<void> FeedNotifier::createPost(QString content, bool isPublic, FeedPostOptions options)
{
    const std::weak_ptr<int> alive = life_;
    const quint64 generation = accountGeneration_;
    QString viewer = viewerId();
    if (viewer.isEmpty())
        viewer = u"@user:"_s + deps_.defaultMatrixDomain;

    std::optional<MatrixProfile> profile;
    if (deps_.ownProfile) {
        auto reading = deps_.ownProfile();
        profile = co_await std::move(reading);
        if (alive.expired())
            co_return;
    }
    QString authorName;
    std::optional<QString> authorAvatar;
    if (profile && profile->displayName && !profile->displayName->trimmed().isEmpty())
        authorName = *profile->displayName;
    else
        authorName = viewer.section(u':', 0, 0).remove(u'@');
    if (profile && profile->avatarUrl && !profile->avatarUrl->isEmpty())
        authorAvatar = profile->avatarUrl;

    QString text = content.trimmed();
    if (options.feeling && !options.feeling->isEmpty()) {
        if (text.isEmpty())
            text = *options.feeling;
        else
            text = *options.feeling + u"\n\n"_s + text;
    }
    QStringList hashtags = options.hashtags;
    if (hashtags.isEmpty())
        hashtags = hashtagsOf(text);
    const QString targetRoom = options.targetGroupRoomId.value_or(QString()).trimmed();
    const bool groupPost = !targetRoom.isEmpty();
    PostVisibility visibility = PostVisibility::ONLY_ME;
    if (groupPost)
        visibility = PostVisibility::PUBLIC;
    else if (options.visibility == u"FRIENDS"_s)
        visibility = PostVisibility::CLOSE_FRIENDS;
    else if (options.visibility == u"PRIVATE"_s)
        visibility = PostVisibility::ONLY_ME;
    else if (isPublic)
        visibility = PostVisibility::PUBLIC;

    MatrixSocialService::NewPost request;
    request.content = text;
    request.eventData = options.eventData;
    request.feeling = options.feeling;
    request.fileAttachments = options.fileAttachments;
    request.hashtags = hashtags;
    request.location = options.location;
    request.mediaTypes = options.mediaTypes;
    request.mediaUrls = options.mediaUrls;
    request.mentions = options.mentions;
    request.pollData = options.pollData;
    request.targetGroupName = options.targetGroupName;
    request.targetRoomId = options.targetGroupRoomId;
    request.visibility = visibility;
    auto publishing = social().publishPost(std::move(request));
    const QString postId = co_await std::move(publishing);
    if (alive.expired() || !stillCurrent(generation))
        co_return;

    std::optional<QString> roomId;
    if (groupPost) {
        roomId = targetRoom;
    } else if (visibility != PostVisibility::ONLY_ME) {
        QString partition = u"public"_s;
        if (visibility == PostVisibility::CLOSE_FRIENDS)
            partition = u"friends"_s;
        auto finding = social().ensureMySocialRoom(partition, false);
        const std::shared_ptr<matrix::Room> room = co_await std::move(finding);
        if (alive.expired() || !stillCurrent(generation))
            co_return;
        if (room)
            roomId = room->id();
    }

    QStringList mediaTypes = options.mediaTypes;
    if (mediaTypes.isEmpty()) {
        for (qsizetype i = 0; i < options.mediaUrls.size(); ++i)
            mediaTypes.append(u"image"_s);
    }
    const MicroDateTime created = now();
    PostDto shown;
    shown.id = postId;
    shown.roomId = roomId;
    if (groupPost) {
        shown.groupId = targetRoom;
        shown.groupName = options.targetGroupName;
    }
    shown.content = text;
    shown.mediaUrls = options.mediaUrls;
    shown.mediaTypes = mediaTypes;
    shown.fileAttachments = options.fileAttachments;
    shown.visibility = visibility;
    shown.viewsCount = 1;
    shown.hashtags = hashtags;
    shown.mentions = options.mentions;
    shown.location = options.location;
    shown.createdAt = created;
    shown.updatedAt = created;
    shown.pollData = options.pollData;
    shown.eventData = options.eventData;
    shown.author.id = viewer;
    shown.author.matrixId = viewer;
    shown.author.displayName = authorName;
    shown.author.avatarUrl = authorAvatar;
    shown.author.isVerified = true;

    QList<PostDto> posts{shown};
    posts += state().posts;
    posts = feedmerge::deduplicatePosts(posts);
    publish({.posts = posts});
    AppLogService::info(u"Đã đăng bài viết mới thành công: "_s + postId, u"SOCIAL"_s);
    auto saving = savePosts(posts);
    co_await std::move(saving);
}

QCoro::Task<void> FeedNotifier::editPost(QString postId, QString text, QStringList mediaUrls, QStringList mediaTypes,
    std::vector<SocialFileAttachment> fileAttachments)
{
    const std::weak_ptr<int> alive = life_;
    const quint64 generation = accountGeneration_;
    const std::optional<PostDto> found = state().postById(postId);
    if (!found)
        throw std::runtime_error("Không tìm thấy bài viết để chỉnh sửa.");
    if (!isAuthor(*found, viewerId()))
        throw SocialDeletionException(SocialDeletionErrorCode::forbidden,
            u"Bạn chỉ có thể chỉnh sửa bài viết của chính mình."_s);
    const QString trimmed = text.trimmed();
    const MicroDateTime edited = now();
    const PostDto post = found->copyWith({.content = trimmed,
        .editedAt = edited,
        .fileAttachments = fileAttachments,
        .hashtags = hashtagsOf(trimmed),
        .isEdited = true,
        .mediaTypes = mediaTypes,
        .mediaUrls = mediaUrls,
        .updatedAt = edited});
    QList<PostDto> posts = state().posts;
    for (PostDto& entry : posts) {
        if (entry.id == postId)
            entry = post;
    }
    publish({.posts = posts});
    auto saving = savePosts(posts);
    co_await std::move(saving);
    if (alive.expired() || !stillCurrent(generation))
        co_return;
    if (postId.startsWith(u'$') && post.roomId && !post.roomId->isEmpty()) {
        auto sending = social().editPublicPost(postId, *post.roomId, post);
        co_await std::move(sending);
        if (alive.expired() || !stillCurrent(generation))
            co_return;
    }
    try {
        auto updating = social().updatePersonalPostInAccountData(post);
        co_await std::move(updating);
    } catch (const std::exception& error) {
        qDebug().noquote() << u"⚠️ editPost Account Data note: "_s + errorText(error);
    }
}

// -- the company feed ---------------------------------------------------------------------------------------------

QCoro::Task<void> FeedNotifier::dismissOptInBanner()
{
    publish({.isOptInDismissed = true});
    if (const auto key = keyFor(QString::fromLatin1(FeedPreferences::kOptInKey), activeUserId_))
        prefs_->setFlag(*key, true);
    co_return;
}

QCoro::Task<void> FeedNotifier::joinPublicCompanyFeed()
{
    const std::weak_ptr<int> alive = life_;
    const quint64 generation = accountGeneration_;
    publish({.isLoading = true});
    auto joining = social().joinPublicCompanyFeed();
    const bool joined = co_await std::move(joining);
    if (alive.expired() || !stillCurrent(generation))
        co_return;
    if (!joined) {
        publish({.isLoading = false});
        throw std::runtime_error("Không thể tham gia Bảng tin Nội bộ QVR.");
    }
    if (const auto key = keyFor(QString::fromLatin1(FeedPreferences::kOptInKey), activeUserId_))
        prefs_->setFlag(*key, true);
    if (const auto key = keyFor(QString::fromLatin1(FeedPreferences::kJoinedKey), activeUserId_))
        prefs_->setFlag(*key, true);
    publish({.isPublicFeedJoined = true, .isOptInDismissed = true});
    auto again = refresh();
    co_await std::move(again);
}

QCoro::Task<void> FeedNotifier::leavePublicCompanyFeed()
{
    const std::weak_ptr<int> alive = life_;
    const quint64 generation = accountGeneration_;
    publish({.isLoading = true});
    if (const auto key = keyFor(QString::fromLatin1(FeedPreferences::kJoinedKey), activeUserId_))
        prefs_->setFlag(*key, false);
    try {
        auto leaving = social().leavePublicCompanyFeed();
        co_await std::move(leaving);
    } catch (const std::exception& error) {
        qDebug().noquote() << u"⚠️ leavePublicCompanyFeed note: "_s + errorText(error);
    }
    if (alive.expired() || !stillCurrent(generation))
        co_return;
    publish({.isPublicFeedJoined = false});
    auto again = refresh();
    co_await std::move(again);
}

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

// -- stories ------------------------------------------------------------------------------------------------------

QCoro::Task<void> FeedNotifier::createStory(std::optional<QString> caption, QString mediaUrl)
{
    const std::weak_ptr<int> alive = life_;
    const quint64 generation = accountGeneration_;
    const QString viewer = viewerId();
    if (viewer.isEmpty())
        throw SocialDeletionException(SocialDeletionErrorCode::unauthenticated, u"Người dùng chưa đăng nhập Matrix."_s);
    std::optional<MatrixProfile> profile;
    if (deps_.ownProfile) {
        auto reading = deps_.ownProfile();
        profile = co_await std::move(reading);
        if (alive.expired())
            co_return;
    }
    std::optional<QString> name;
    if (profile && profile->displayName)
        name = profile->displayName->trimmed();
    if (DisplayNameSanitizer::isRawOrInvalid(name))
        name = DisplayNameSanitizer::cleanMatrixId(viewer, u"Tôi"_s);
    std::optional<QString> avatar;
    if (profile)
        avatar = profile->avatarUrl;

    auto publishing = social().publishStory(caption, mediaUrl);
    const QString storyId = co_await std::move(publishing);
    if (alive.expired() || !stillCurrent(generation))
        co_return;
    StoryItem story;
    story.id = storyId;
    story.authorId = viewer;
    story.authorName = *name;
    story.authorAvatar = avatar;
    story.mediaUrl = mediaUrl;
    story.caption = caption;
    story.createdAt = now();
    story.isMe = true;
    QList<StoryItem> stories{story};
    for (const StoryItem& entry : state().stories) {
        if (entry.id != storyId)
            stories.append(entry);
    }
    publish({.stories = stories});
    auto saving = saveStories(stories);
    co_await std::move(saving);
}

QCoro::Task<void> FeedNotifier::deleteStory(QString storyId)
{
    const std::weak_ptr<int> alive = life_;
    const quint64 generation = accountGeneration_;
    const QList<StoryItem> before = state().stories;
    std::optional<QString> authorId;
    for (const StoryItem& story : before) {
        if (story.id == storyId) {
            authorId = story.authorId;
            break;
        }
    }
    QList<StoryItem> stories = before;
    stories.removeIf([&storyId](const StoryItem& story) { return story.id == storyId; });
    publish({.stories = stories});
    auto saving = saveStories(stories);
    co_await std::move(saving);
    if (alive.expired())
        co_return;
    try {
        auto deleting = social().deleteStory(authorId, storyId);
        co_await std::move(deleting);
    } catch (...) {
        // The story is still on the server: it comes back where it stood, unless a pass replaced the list.
        if (!alive.expired() && stillCurrent(generation) && authorId.has_value()) {
            QList<StoryItem> restored = state().stories;
            bool present = false;
            for (const StoryItem& story : restored)
                present = present || story.id == storyId;
            if (!present) {
                const auto original = std::find_if(before.cbegin(), before.cend(),
                    [&storyId](const StoryItem& story) { return story.id == storyId; });
                const qsizetype at = std::min<qsizetype>(original - before.cbegin(), restored.size());
                restored.insert(at, *original);
                publish({.stories = restored});
                runQuietly(saveStories(restored));
            }
        }
        throw;
    }
}

QCoro::Task<void> FeedNotifier::markStoryAsViewed(QString storyId)
{
    QList<StoryItem> stories = state().stories;
    for (StoryItem& story : stories) {
        if (story.id == storyId)
            story.isViewed = true;
    }
    publish({.stories = stories});
    auto saving = saveStories(stories);
    co_await std::move(saving);
}

QCoro::Task<void> FeedNotifier::replyToStory(StoryItem story, QString text)
{
    const QString reply = text.trimmed();
    if (reply.isEmpty())
        co_return;
    const QString viewer = viewerId();
    if (viewer.isEmpty() || !deps_.directMessages)
        throw SocialDeletionException(SocialDeletionErrorCode::unauthenticated, u"Người dùng chưa đăng nhập Matrix."_s);
    runQuietly(reactToStory(story, u"❤️"_s));
    if (story.authorId.isEmpty() || story.authorId == viewer)
        co_return;
    std::shared_ptr<FeedDirectMessages> messages = deps_.directMessages;
    auto opening = messages->createDM(story.authorId);
    const QString roomId = co_await std::move(opening);
    if (!messages->hasRoom(roomId))
        co_return;
    QString body = u"📸 Đã phản hồi Tin 24h của bạn"_s;
    const QString caption = story.caption.value_or(QString()).trimmed();
    if (!caption.isEmpty())
        body += u" \""_s + caption + u'"';
    body += u":\n"_s + reply;
    auto sending = messages->sendTextMessage(roomId, body);
    co_await std::move(sending);
}

QCoro::Task<void> FeedNotifier::reactToStory(StoryItem story, QString emoji)
{
    try {
        auto sending = social().sendReaction(emoji, story.id);
        co_await std::move(sending);
    } catch (const std::exception& error) {
        qDebug().noquote() << u"⚠️ reactToStory note: "_s + errorText(error);
    }
}

// -- read marks ---------------------------------------------------------------------------------------------------

void FeedNotifier::noteReadIds(const QStringList& ids)
{
    for (const QString& id : ids) {
        if (!readOrder_.contains(id))
            readOrder_.append(id);
    }
}

QCoro::Task<void> FeedNotifier::persistReadNotifications(QSet<QString> ids)
{
    auto local = persistLocalReadNotificationsOnly(ids);
    co_await std::move(local);
    runQuietly(social().saveReadNotificationIdsToAccountData(readIdsInOrder(ids)));
}

QCoro::Task<void> FeedNotifier::markNotificationAsRead(QString notificationId)
{
    QSet<QString> read = state().readNotificationIds;
    read.insert(notificationId);
    noteReadIds({notificationId});
    QList<SocialNotificationItem> notifications = state().notifications;
    for (SocialNotificationItem& item : notifications) {
        if (item.id == notificationId)
            item = item.copyWith(true);
    }
    publish({.notifications = notifications, .readNotificationIds = read});
    auto storing = persistReadNotifications(read);
    co_await std::move(storing);
}

QCoro::Task<void> FeedNotifier::markAllNotificationsAsRead()
{
    QSet<QString> read = state().readNotificationIds;
    QList<SocialNotificationItem> notifications = state().notifications;
    QStringList added;
    for (SocialNotificationItem& item : notifications) {
        read.insert(item.id);
        added.append(item.id);
        item = item.copyWith(true);
    }
    noteReadIds(added);
    publish({.notifications = notifications, .readNotificationIds = read});
    auto storing = persistReadNotifications(read);
    co_await std::move(storing);
}

QCoro::Task<void> FeedNotifier::markPostNotificationsAsRead(QString postId)
{
    QStringList unread;
    for (const SocialNotificationItem& item : state().notifications) {
        if (item.postId == postId && !item.isRead)
            unread.append(item.id);
    }
    if (unread.isEmpty())
        co_return;
    QSet<QString> read = state().readNotificationIds;
    for (const QString& id : unread)
        read.insert(id);
    noteReadIds(unread);
    QList<SocialNotificationItem> notifications = state().notifications;
    for (SocialNotificationItem& item : notifications) {
        if (unread.contains(item.id))
            item = item.copyWith(true);
    }
    publish({.notifications = notifications, .readNotificationIds = read});
    auto storing = persistReadNotifications(read);
    co_await std::move(storing);
}

} // namespace zv
