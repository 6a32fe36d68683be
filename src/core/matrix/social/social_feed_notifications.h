#pragma once

#include "core/matrix/social/social_feed_authors.h"
#include "core/matrix/social/social_feed_tables.h"

#include <nlohmann/json.hpp>

#include <QString>

#include <optional>

// The viewer's social activity list is rebuilt by every feed pass from the events it reads: emotions on the
// viewer's posts and comments, comments on the viewer's posts, replies to the viewer's comments, mentions and
// likes of the viewer's profile. Every item is made unread; the feed state marks the ones the viewer read.
namespace zv::socialfeed {

// One emotion reaction as the reaction walk tallied it.
struct ReactionSeen
{
    const FeedEvent* reaction = nullptr;
    QString key;
    // The origin of the related event id, else that id.
    QString target;
    QString relatedEventId;
    // The related event (or the target) when the room holds it.
    const FeedEvent* targetEvent = nullptr;
    std::optional<QString> postId;
    std::optional<QString> commentId;
    std::optional<QString> targetAuthorId;
    bool isPostReaction = false;
};

// One comment as the comment walk built it.
struct CommentSeen
{
    const FeedEvent* event = nullptr;
    nlohmann::json data;
    QString commentId;
    QString rootPostId;
    QString replyTarget;
    // After edits.
    QString content;
    QString authorName;
    std::optional<QString> authorAvatar;
};

// The group a notification names: the post's "group_name" (else "groupName"); without one, the room's name in
// a group chat, and in a social room or the company feed only when the room is a page. None when empty.
std::optional<QString> notificationGroupName(const FeedRoom& room, const nlohmann::json& postData,
    const QString& legacyFeedRoomId);

void applyReactionRule(const FeedRoom& room, const FeedRoomTables& tables, FeedPassTables& pass,
    AuthorResolver& authors, const ReactionSeen& seen);
void applyCommentRule(const FeedRoom& room, const FeedRoomTables& tables, FeedPassTables& pass,
    const CommentSeen& seen);
// For a post the posts walk built from `event` (also when it was a duplicate).
void applyPostRule(FeedPassTables& pass, const PostDto& post, const FeedEvent& event);

// Records a like of the viewer's profile; the liker is the sender whatever the content names as its actor.
// A newer like of the same liker replaces an older one. Other events and likes of other profiles are ignored.
void noteProfileLike(const FeedRoom& room, const FeedEvent& event, FeedPassTables& pass);
// After all rooms: the profile likes, then items naming a deleted id go, then newest first.
void finishNotifications(FeedPassTables& pass, AuthorResolver& authors);

} // namespace zv::socialfeed
