#include "core/matrix/social/social_feed_notifications.h"

#include "core/matrix/social/social_event_formats.h"
#include "core/matrix/social/social_event_rules.h"

#include <algorithm>

using namespace Qt::StringLiterals;
using nlohmann::json;

namespace zv::socialfeed {

namespace {

bool hasItem(const FeedPassTables& pass, const QString& id)
{
    return std::any_of(pass.notifications.begin(), pass.notifications.end(),
        [&id](const SocialNotificationItem& item) { return item.id == id; });
}

json postDataOf(const FeedRoomTables& tables, const QString& postId)
{
    if (const FeedEvent* event = tables.event(postId))
        return socialformats::extractPostData(event->content);
    return json::object();
}

std::optional<QString> nonEmptyOrNone(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

} // namespace

std::optional<QString> notificationGroupName(const FeedRoom& room, const json& postData,
    const QString& legacyFeedRoomId)
{
    auto named = textValue(postData, "group_name");
    if (!named)
        named = textValue(postData, "groupName");
    if (named)
        return nonEmptyOrNone(*named);
    if (room.isSocialRoom || isLegacyCompanyFeed(room, legacyFeedRoomId)) {
        if (!room.isPageRoom)
            return std::nullopt;
    }
    return nonEmptyOrNone(room.displayName);
}

void applyReactionRule(const FeedRoom& room, const FeedRoomTables& tables, FeedPassTables& pass,
    AuthorResolver& authors, const ReactionSeen& seen)
{
    const FeedEvent& reaction = *seen.reaction;
    std::optional<QString> targetAuthor = seen.targetAuthorId;
    if (seen.targetEvent)
        targetAuthor = seen.targetEvent->sender;
    if (!targetAuthor || targetAuthor->isEmpty())
        return;
    SocialNotifyQuery query;
    query.kind = u"reaction"_s;
    query.ownUserId = pass.viewerId;
    query.senderId = reaction.sender;
    query.targetAuthorId = targetAuthor;
    if (!shouldNotifySocialEvent(query))
        return;
    const QString actorName = authors.resolveAuthorName(room.roomId, reaction.sender, std::nullopt);
    const auto actorAvatar = authors.resolveAuthorAvatar(room.roomId, reaction.sender, std::nullopt);

    const std::optional<QString> postIdByContent =
        seen.postId ? std::optional<QString>(tables.origin(*seen.postId)) : std::nullopt;
    QString postId;
    std::optional<QString> commentId;
    if (seen.isPostReaction) {
        postId = postIdByContent.value_or(seen.target);
    } else {
        postId = tables.commentRoots.value(seen.relatedEventId, postIdByContent.value_or(seen.target));
        std::optional<QString> id = seen.targetEvent
            ? nonEmptyText(socialformats::extractCommentData(seen.targetEvent->content), "origin_comment_id")
            : seen.commentId;
        commentId = id.value_or(seen.relatedEventId);
    }
    const QString type = seen.isPostReaction ? u"reaction"_s : u"comment_reaction"_s;
    const bool duplicate = std::any_of(pass.notifications.begin(), pass.notifications.end(), [&](const auto& item) {
        return item.id == reaction.eventId
            || (item.type == type && item.actorId == reaction.sender && item.postId == postId
                && item.commentId == commentId && item.emoji == seen.key);
    });
    if (duplicate)
        return;
    const json postData = seen.isPostReaction && seen.targetEvent
        ? socialformats::extractPostData(seen.targetEvent->content)
        : postDataOf(tables, postId);
    std::optional<QString> preview;
    if (seen.targetEvent) {
        if (seen.isPostReaction) {
            const json data = socialformats::extractPostData(seen.targetEvent->content);
            preview = textValue(data, "content");
            if (!preview)
                preview = textValue(data, "body");
        } else {
            preview = textValue(socialformats::extractCommentData(seen.targetEvent->content), "content");
        }
        if (!preview)
            preview = seen.targetEvent->plainBody;
    }
    SocialNotificationItem item;
    item.id = reaction.eventId;
    item.type = type;
    item.postId = postId;
    item.commentId = commentId;
    item.roomId = room.roomId;
    item.groupName = notificationGroupName(room, postData, pass.legacyFeedRoomId);
    item.actorId = reaction.sender;
    item.actorName = actorName;
    item.actorAvatarUrl = actorAvatar;
    item.previewText = preview;
    item.emoji = seen.key;
    item.createdAt = reaction.time();
    pass.notifications.push_back(std::move(item));
}

void applyCommentRule(const FeedRoom& room, const FeedRoomTables& tables, FeedPassTables& pass,
    const CommentSeen& seen)
{
    const FeedEvent& comment = *seen.event;
    std::optional<QString> postAuthor = textValue(seen.data, "post_author_id");
    if (!postAuthor) {
        if (const FeedEvent* root = tables.event(seen.rootPostId))
            postAuthor = root->sender;
    }
    std::optional<QString> replyToAuthor = textValue(seen.data, "reply_to_author_id");
    if (!replyToAuthor) {
        if (const FeedEvent* target = tables.event(seen.replyTarget))
            replyToAuthor = target->sender;
    }
    const QString localpart = extractLocalpart(pass.viewerId);
    QStringList mentioned;
    for (const QString& id : textList(seen.data, "mentions"))
        mentioned.append(id.trimmed());
    const bool mention = mentionsViewer(pass.viewerId, seen.content, mentioned, pass.viewerName, localpart);

    SocialNotifyQuery query;
    query.kind = u"comment"_s;
    query.ownUserId = pass.viewerId;
    query.senderId = comment.sender;
    query.targetAuthorId = postAuthor;
    query.replyToAuthorId = replyToAuthor;
    query.bodyText = seen.content;
    query.mentionedUserIds = mentioned;
    query.myDisplayName = pass.viewerName;
    query.myLocalpart = localpart;
    if (!shouldNotifySocialEvent(query))
        return;
    const bool reply = replyToAuthor == pass.viewerId && seen.replyTarget != seen.rootPostId;
    if (hasItem(pass, seen.commentId))
        return;
    SocialNotificationItem item;
    item.id = seen.commentId;
    item.type = mention ? u"mention"_s : (reply ? u"reply"_s : u"comment"_s);
    item.postId = seen.rootPostId;
    item.commentId = seen.commentId;
    item.roomId = room.roomId;
    item.groupName = notificationGroupName(room, postDataOf(tables, seen.rootPostId), pass.legacyFeedRoomId);
    item.actorId = comment.sender;
    item.actorName = seen.authorName;
    item.actorAvatarUrl = seen.authorAvatar;
    item.previewText = seen.content;
    item.createdAt = comment.time();
    pass.notifications.push_back(std::move(item));
}

void applyPostRule(FeedPassTables& pass, const PostDto& post, const FeedEvent& event)
{
    SocialNotifyQuery query;
    query.kind = u"post"_s;
    query.ownUserId = pass.viewerId;
    query.senderId = event.sender;
    query.bodyText = post.content;
    query.mentionedUserIds = post.mentions;
    query.myDisplayName = nonEmptyOrNone(pass.viewerName);
    if (!pass.viewerId.isEmpty())
        query.myLocalpart = extractLocalpart(pass.viewerId);
    if (!shouldNotifySocialEvent(query) || hasItem(pass, post.id))
        return;
    SocialNotificationItem item;
    item.id = post.id;
    item.postId = post.id;
    item.type = u"mention"_s;
    item.roomId = post.roomId.value_or(QString());
    item.groupName = post.groupName;
    item.actorId = event.sender;
    item.actorName = post.author.displayName.value_or(QString());
    item.actorAvatarUrl = post.author.avatarUrl;
    item.previewText = post.content;
    item.createdAt = event.time();
    pass.notifications.push_back(std::move(item));
}

void noteProfileLike(const FeedRoom& room, const FeedEvent& event, FeedPassTables& pass)
{
    if (event.redacted || pass.viewerId.isEmpty() || !isTrustedOther(room, event))
        return;
    const bool likeEvent = event.type == QLatin1StringView(socialformats::kProfileLikeEventType)
        || (event.content.is_object() && event.content.contains(socialformats::kProfileLikeEventType));
    if (!likeEvent)
        return;
    const auto like = socialformats::readProfileLike(event.content, event.sender);
    if (!like || like->targetUserId != pass.viewerId || event.sender == pass.viewerId)
        return;
    const auto held = pass.profileLikes.find(event.sender);
    if (held != pass.profileLikes.end() && held->second.time.microsecondsSinceEpoch() >= event.time().microsecondsSinceEpoch())
        return;
    json payload = json::object();
    if (like->actorName)
        payload["actor_name"] = like->actorName->toStdString();
    if (like->actorAvatar)
        payload["actor_avatar"] = like->actorAvatar->toStdString();
    pass.profileLikes[event.sender] = ProfileLikeSeen{std::move(payload), like->liked, room.roomId, event.time()};
}

void finishNotifications(FeedPassTables& pass, AuthorResolver& authors)
{
    for (const auto& [likerId, like] : pass.profileLikes) {
        if (!like.liked)
            continue;
        const QString id = u"profile_like:"_s + likerId;
        if (hasItem(pass, id))
            continue;
        SocialNotificationItem item;
        item.id = id;
        item.postId = id;
        item.type = u"profile_like"_s;
        item.previewText = u"Trang cá nhân Dadu vu của bạn"_s;
        item.roomId = like.roomId;
        item.actorId = likerId;
        item.actorName = authors.resolveAuthorName(like.roomId, likerId, textValue(like.payload, "actor_name"));
        item.actorAvatarUrl = authors.resolveAuthorAvatar(like.roomId, likerId, textValue(like.payload, "actor_avatar"));
        item.createdAt = like.time;
        pass.notifications.push_back(std::move(item));
    }
    const auto deleted = [&pass](const SocialNotificationItem& item) {
        return pass.deletionSet.contains(item.id) || pass.deletionSet.contains(item.postId)
            || (item.commentId && pass.deletionSet.contains(*item.commentId));
    };
    pass.notifications.erase(std::remove_if(pass.notifications.begin(), pass.notifications.end(), deleted),
        pass.notifications.end());
    std::stable_sort(pass.notifications.begin(), pass.notifications.end(), [](const auto& a, const auto& b) {
        return a.createdAt.microsecondsSinceEpoch() > b.createdAt.microsecondsSinceEpoch();
    });
}

} // namespace zv::socialfeed
