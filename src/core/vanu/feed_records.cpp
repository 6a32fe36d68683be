#include "core/vanu/feed_records.h"

#include "core/matrix/room_tool_json.h"
#include "core/vanu/record_json.h"
#include "platform/json/qt_json.h"

using namespace Qt::StringLiterals;

namespace zv {

using nlohmann::json;
using nlohmann::ordered_json;
using platform::json::toJsonArray;
using roomtools::boolMember;
using roomtools::integerMember;
using roomtools::textMember;
using roomtools::utf8;
using vanujson::strictTexts;
using vanujson::textForm;
using vanujson::textOrNull;

namespace {

// A creation time: missing, empty or unreadable gives `now`; a value that is no text throws.
MicroDateTime creationTime(const json& object, const MicroDateTime& now)
{
    const std::optional<QString> text = textMember(object, "createdAt");
    if (!text || text->isEmpty())
        return now;
    return MicroDateTime::fromIso8601String(*text).value_or(now);
}

} // namespace

ordered_json PostComment::toJson() const
{
    ordered_json counts = ordered_json::object();
    for (auto it = reactions.cbegin(); it != reactions.cend(); ++it)
        counts[utf8(it.key())] = it.value();
    ordered_json byUsers = ordered_json::object();
    for (auto it = reactionsByUsers.cbegin(); it != reactionsByUsers.cend(); ++it)
        byUsers[utf8(it.key())] = utf8(it.value());

    ordered_json out = ordered_json::object();
    out["id"] = utf8(id);
    out["postId"] = utf8(postId);
    out["authorId"] = utf8(authorId);
    out["authorName"] = utf8(authorName);
    out["authorAvatar"] = textOrNull(authorAvatar);
    out["content"] = utf8(content);
    out["imageUrl"] = textOrNull(imageUrl);
    out["replyToAuthorName"] = textOrNull(replyToAuthorName);
    out["replyToCommentId"] = textOrNull(replyToCommentId);
    out["createdAt"] = utf8(createdAt.toIso8601String());
    out["likesCount"] = likesCount;
    out["isLiked"] = isLiked;
    out["likedByUsers"] = toJsonArray(likedByUsers);
    out["userReaction"] = userReaction ? ordered_json(utf8(reactiontype::name(*userReaction))) : ordered_json(nullptr);
    out["reactions"] = std::move(counts);
    out["reactionsByUsers"] = std::move(byUsers);
    out["isEdited"] = isEdited;
    if (editedAt)
        out["editedAt"] = utf8(editedAt->toIso8601String());
    return out;
}

PostComment PostComment::fromJson(const json& object, const MicroDateTime& now)
{
    PostComment comment;
    comment.id = textMember(object, "id").value_or(QString());
    comment.postId = textMember(object, "postId").value_or(QString());
    comment.authorId = textMember(object, "authorId").value_or(QString());
    comment.authorName = textMember(object, "authorName").value_or(QString());
    comment.authorAvatar = textMember(object, "authorAvatar");
    comment.content = textMember(object, "content").value_or(QString());
    comment.imageUrl = textMember(object, "imageUrl");
    comment.replyToAuthorName = textMember(object, "replyToAuthorName");
    comment.replyToCommentId = textMember(object, "replyToCommentId");
    comment.createdAt = creationTime(object, now);
    comment.likesCount = integerMember(object, "likesCount").value_or(0);
    comment.isLiked = boolMember(object, "isLiked").value_or(false);
    comment.likedByUsers = strictTexts(object, "likedByUsers", nullptr);
    comment.userReaction = reactiontype::tryResolve(textMember(object, "userReaction"));
    if (const json* counts = platform::json::findMember(object, "reactions"); counts && counts->is_object()) {
        for (auto it = counts->begin(); it != counts->end(); ++it) {
            bool ok = false;
            const qint64 count = textForm(it.value()).toLongLong(&ok);
            comment.reactions.insert(QString::fromStdString(it.key()), ok ? count : 0);
        }
    }
    if (const json* byUsers = platform::json::findMember(object, "reactionsByUsers"); byUsers && byUsers->is_object()) {
        for (auto it = byUsers->begin(); it != byUsers->end(); ++it)
            comment.reactionsByUsers.insert(QString::fromStdString(it.key()), textForm(it.value()));
    }
    const json* edited = platform::json::findMember(object, "isEdited");
    comment.isEdited = edited && edited->is_boolean() && edited->get<bool>();
    if (const std::optional<QString> editedAt = textMember(object, "editedAt"))
        comment.editedAt = MicroDateTime::fromIso8601String(*editedAt);
    return comment;
}

PostComment PostComment::copyWith(const Changes& changes) const
{
    PostComment copy = *this;
    if (changes.authorAvatar)
        copy.authorAvatar = changes.authorAvatar;
    if (changes.authorName)
        copy.authorName = *changes.authorName;
    if (changes.content)
        copy.content = *changes.content;
    if (changes.editedAt)
        copy.editedAt = changes.editedAt;
    if (changes.id)
        copy.id = *changes.id;
    if (changes.isEdited)
        copy.isEdited = *changes.isEdited;
    if (changes.isLiked)
        copy.isLiked = *changes.isLiked;
    if (changes.likedByUsers)
        copy.likedByUsers = *changes.likedByUsers;
    if (changes.likesCount)
        copy.likesCount = *changes.likesCount;
    if (changes.reactions)
        copy.reactions = *changes.reactions;
    if (changes.reactionsByUsers)
        copy.reactionsByUsers = *changes.reactionsByUsers;
    if (changes.userReaction)
        copy.userReaction = changes.userReaction;
    if (changes.clearUserReaction)
        copy.userReaction.reset();
    return copy;
}

ordered_json StoryItem::toJson() const
{
    ordered_json out = ordered_json::object();
    out["id"] = utf8(id);
    out["authorId"] = utf8(authorId);
    out["authorName"] = utf8(authorName);
    out["authorAvatar"] = textOrNull(authorAvatar);
    out["mediaUrl"] = textOrNull(mediaUrl);
    out["caption"] = textOrNull(caption);
    out["createdAt"] = utf8(createdAt.toIso8601String());
    out["isMe"] = isMe;
    out["isViewed"] = isViewed;
    return out;
}

StoryItem StoryItem::fromJson(const json& object, const MicroDateTime& now)
{
    StoryItem story;
    story.id = textMember(object, "id").value_or(QString());
    story.authorId = textMember(object, "authorId").value_or(QString());
    story.authorName = textMember(object, "authorName").value_or(QString());
    story.authorAvatar = textMember(object, "authorAvatar");
    story.mediaUrl = textMember(object, "mediaUrl");
    story.caption = textMember(object, "caption");
    story.createdAt = creationTime(object, now);
    story.isMe = boolMember(object, "isMe").value_or(false);
    story.isViewed = boolMember(object, "isViewed").value_or(false);
    return story;
}

} // namespace zv

namespace zv {

FeedState FeedState::copyWith(Changes changes) const
{
    FeedState next = *this;
    if (changes.posts)
        next.posts = std::move(*changes.posts);
    if (changes.stories)
        next.stories = std::move(*changes.stories);
    if (changes.commentsByPost)
        next.commentsByPost = std::move(*changes.commentsByPost);
    if (changes.isLoading)
        next.isLoading = *changes.isLoading;
    if (changes.currentFilter)
        next.currentFilter = std::move(*changes.currentFilter);
    if (changes.sortMode)
        next.sortMode = std::move(*changes.sortMode);
    if (changes.isPublicFeedJoined)
        next.isPublicFeedJoined = *changes.isPublicFeedJoined;
    if (changes.connectedFriendIds)
        next.connectedFriendIds = std::move(*changes.connectedFriendIds);
    if (changes.followingUserIds)
        next.followingUserIds = std::move(*changes.followingUserIds);
    if (changes.isOptInDismissed)
        next.isOptInDismissed = *changes.isOptInDismissed;
    if (changes.savedPostIds)
        next.savedPostIds = std::move(*changes.savedPostIds);
    if (changes.notifications)
        next.notifications = std::move(*changes.notifications);
    if (changes.readNotificationIds)
        next.readNotificationIds = std::move(*changes.readNotificationIds);
    if (changes.lastSeenFeedTimestampMs)
        next.lastSeenFeedTimestampMs = *changes.lastSeenFeedTimestampMs;
    return next;
}

int FeedState::unreadNotificationsCount() const
{
    int unread = 0;
    for (const SocialNotificationItem& item : notifications) {
        if (!readNotificationIds.contains(item.id))
            ++unread;
    }
    return unread;
}

bool FeedState::hasUnreadFeedContent(const QString& viewerId) const
{
    if (unreadNotificationsCount() >= 1)
        return true;
    for (const StoryItem& story : stories) {
        if (!story.isMe && story.authorId != viewerId && !story.isViewed)
            return true;
    }
    if (lastSeenFeedTimestampMs <= 0)
        return false;
    // Compared as integers: a date conversion per post would cost more than the whole walk.
    const qint64 seenMs = lastSeenFeedTimestampMs;
    const auto newerThanVisit = [seenMs](const MicroDateTime& at) {
        // Whole milliseconds, as the visit is recorded.
        return at.microsecondsSinceEpoch() / 1000 > seenMs;
    };
    for (const PostDto& post : posts) {
        if (post.author.id != viewerId && post.author.matrixId != viewerId && newerThanVisit(post.createdAt))
            return true;
    }
    for (const QList<PostComment>& comments : commentsByPost) {
        for (const PostComment& comment : comments) {
            if (comment.authorId != viewerId && newerThanVisit(comment.createdAt))
                return true;
        }
    }
    return false;
}

QList<PostDto> FeedState::filteredPosts(const FeedFilterContext& context) const
{
    const QString& viewer = context.viewerId;
    const auto test = [](const std::function<bool(const QString&)>& check, const QString& roomId) {
        return check && check(roomId);
    };
    const auto groupOf = [](const PostDto& post) { return post.groupId.value_or(QString()); };
    const auto byViewer = [&viewer](const PostDto& post) {
        return post.author.id == viewer || post.author.matrixId == viewer;
    };

    std::function<bool(const PostDto&)> keep;
    if (currentFilter == u"MY_POSTS") {
        keep = byViewer;
    } else if (currentFilter == u"PAGES") {
        keep = [&](const PostDto& post) {
            const QString group = groupOf(post);
            return !group.isEmpty() && test(context.isSocialPage, group);
        };
    } else if (currentFilter == u"GROUPS") {
        keep = [&](const PostDto& post) {
            const QString group = groupOf(post);
            return !group.isEmpty() && !test(context.isSocialPage, group);
        };
    } else if (currentFilter == u"COMPANY") {
        keep = [&](const PostDto& post) {
            if (post.visibility != PostVisibility::PUBLIC)
                return false;
            const QString group = groupOf(post);
            return group.isEmpty() || test(context.isPublicSocialPage, group);
        };
    } else if (currentFilter == u"FRIENDS") {
        QSet<QString> people(connectedFriendIds.cbegin(), connectedFriendIds.cend());
        for (const QString& id : followingUserIds)
            people.insert(id);
        keep = [&, people](const PostDto& post) {
            if (!groupOf(post).isEmpty())
                return false;
            return byViewer(post) || people.contains(post.author.id) || people.contains(post.author.matrixId);
        };
    }

    QList<PostDto> kept;
    if (keep) {
        kept.reserve(posts.size());
        for (const PostDto& post : posts) {
            if (keep(post))
                kept.append(post);
        }
    } else {
        kept = posts;
    }
    if (context.sortPosts)
        return context.sortPosts(kept, sortMode);
    return kept;
}

std::optional<PostDto> FeedState::postById(const QString& postId) const
{
    for (const PostDto& post : posts) {
        if (post.id == postId)
            return post;
    }
    return std::nullopt;
}

} // namespace zv
