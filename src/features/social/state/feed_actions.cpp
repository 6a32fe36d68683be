// The actions of the feed state holder: the filtered feed, walls and follows, posts, the company feed and the
// read marks of the activity list.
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

// After a friend or follow change: the changed id list, then a refresh, unless the holder or its account went.
QCoro::Task<void> FeedNotifier::afterPeopleChange(std::weak_ptr<int> alive, quint64 generation, bool friends)
{
    if (alive.expired() || !stillCurrent(generation))
        co_return;
    if (friends)
        publish({.connectedFriendIds = social().getConnectedFriendIds()});
    else
        publish({.followingUserIds = social().getFollowingUserIds()});
    auto again = refresh();
    co_await std::move(again);
}

QCoro::Task<void> FeedNotifier::connectFriend(QString userId)
{
    const std::weak_ptr<int> alive = life_;
    const quint64 generation = accountGeneration_;
    auto change = social().acceptFriendSharing(userId);
    co_await std::move(change);
    auto settled = afterPeopleChange(alive, generation, true);
    co_await std::move(settled);
}

QCoro::Task<void> FeedNotifier::disconnectFriend(QString userId)
{
    const std::weak_ptr<int> alive = life_;
    const quint64 generation = accountGeneration_;
    auto change = social().removeFriendSharing(userId);
    co_await std::move(change);
    auto settled = afterPeopleChange(alive, generation, true);
    co_await std::move(settled);
}

QCoro::Task<void> FeedNotifier::followUser(QString userId)
{
    const std::weak_ptr<int> alive = life_;
    const quint64 generation = accountGeneration_;
    auto change = social().followUser(userId);
    co_await std::move(change);
    auto settled = afterPeopleChange(alive, generation, false);
    co_await std::move(settled);
}

QCoro::Task<void> FeedNotifier::unfollowUser(QString userId)
{
    const std::weak_ptr<int> alive = life_;
    const quint64 generation = accountGeneration_;
    auto change = social().unfollowUser(userId);
    co_await std::move(change);
    auto settled = afterPeopleChange(alive, generation, false);
    co_await std::move(settled);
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
