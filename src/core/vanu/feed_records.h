#pragma once

#include "core/time/micro_date_time.h"
#include "core/vanu/social_records.h"

#include <nlohmann/json.hpp>

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

// The comment and story records of the social feed. Their JSON forms are those of the per-account feed caches;
// the comment form is also each comment of the comments index in account data. Readers throw
// std::invalid_argument on a value of the wrong kind (the cache loader skips that record); an unreadable
// creation time becomes `now`.
namespace zv {

// One comment or reply under a post.
struct PostComment
{
    // The comment's event id, or a local id while it is pending.
    QString id;
    QString postId;
    QString authorId;
    QString authorName;
    std::optional<QString> authorAvatar;
    QString content;
    std::optional<QString> imageUrl;
    std::optional<QString> replyToAuthorName;
    // None for a top-level comment.
    std::optional<QString> replyToCommentId;
    MicroDateTime createdAt;
    qint64 likesCount = 0;
    bool isLiked = false;
    QStringList likedByUsers;
    std::optional<ReactionType> userReaction;
    // Reaction key -> count.
    QMap<QString, qint64> reactions;
    // Matrix id -> reaction key.
    QMap<QString, QString> reactionsByUsers;
    bool isEdited = false;
    std::optional<MicroDateTime> editedAt;

    // The fields in order; optional texts and the reaction as null when none; "editedAt" only when known.
    nlohmann::ordered_json toJson() const;
    // "userReaction" through ReactionType's resolver (a code, a name or an emoji); "reactions" counts as their
    // text read as an integer (0 when it is none); "isEdited" true only for the boolean true.
    static PostComment fromJson(const nlohmann::json& json, const MicroDateTime& now = MicroDateTime::nowLocal());

    // Members left unset keep the comment's value; the avatar and the edit time cannot be cleared.
    // clearUserReaction removes the reaction whatever userReaction says.
    struct Changes
    {
        std::optional<QString> authorAvatar = {};
        std::optional<QString> authorName = {};
        bool clearUserReaction = false;
        std::optional<QString> content = {};
        std::optional<MicroDateTime> editedAt = {};
        std::optional<QString> id = {};
        std::optional<bool> isEdited = {};
        std::optional<bool> isLiked = {};
        std::optional<QStringList> likedByUsers = {};
        std::optional<qint64> likesCount = {};
        std::optional<QMap<QString, qint64>> reactions = {};
        std::optional<QMap<QString, QString>> reactionsByUsers = {};
        std::optional<ReactionType> userReaction = {};
    };
    PostComment copyWith(const Changes& changes) const;

    bool operator==(const PostComment&) const = default;
};

// One 24-hour story.
struct StoryItem
{
    QString id;
    QString authorId;
    QString authorName;
    std::optional<QString> authorAvatar;
    // The story's picture or video.
    std::optional<QString> mediaUrl;
    std::optional<QString> caption;
    MicroDateTime createdAt;
    // The signed-in user's own story.
    bool isMe = false;
    bool isViewed = false;

    nlohmann::ordered_json toJson() const;
    static StoryItem fromJson(const nlohmann::json& json, const MicroDateTime& now = MicroDateTime::nowLocal());

    bool operator==(const StoryItem&) const = default;
};


// What the filtered feed needs besides the state: the viewer, the two page tests of the social service and
// its order of the feed. A missing test counts as false; a missing order keeps the posts as filtered.
struct FeedFilterContext
{
    QString viewerId;
    std::function<bool(const QString& roomId)> isSocialPage;
    std::function<bool(const QString& roomId)> isPublicSocialPage;
    std::function<QList<PostDto>(const QList<PostDto>& posts, const QString& sortMode)> sortPosts;
};

// The whole state of the social feed as its state holder publishes it. Collections are implicitly shared, so
// a copy is cheap; whoever changes a feed builds a new state (copyWith) and never edits a published one.
struct FeedState
{
    // Newest first after a pass.
    QList<PostDto> posts;
    // The live stories, newest first.
    QList<StoryItem> stories;
    // Post id -> its comments and replies, oldest first after a pass.
    QHash<QString, QList<PostComment>> commentsByPost;
    // A cache load or a user-requested refresh is running.
    bool isLoading = false;
    // "ALL", "MY_POSTS", "PAGES", "GROUPS", "COMPANY" or "FRIENDS" (any other text acts as "ALL").
    QString currentFilter = QStringLiteral("ALL");
    // "LATEST" or "RANKED".
    QString sortMode = QStringLiteral("LATEST");
    bool isPublicFeedJoined = false;
    QStringList connectedFriendIds;
    QStringList followingUserIds;
    // The company-feed banner is not to be shown.
    bool isOptInDismissed = false;
    QSet<QString> savedPostIds;
    // The activity list of the last pass.
    QList<SocialNotificationItem> notifications;
    QSet<QString> readNotificationIds;
    // When the user last looked at the feed; 0 means never recorded.
    qint64 lastSeenFeedTimestampMs = 0;

    // Members left unset keep the state's value; nothing can be cleared through it.
    struct Changes
    {
        std::optional<QList<PostDto>> posts = {};
        std::optional<QList<StoryItem>> stories = {};
        std::optional<QHash<QString, QList<PostComment>>> commentsByPost = {};
        std::optional<bool> isLoading = {};
        std::optional<QString> currentFilter = {};
        std::optional<QString> sortMode = {};
        std::optional<bool> isPublicFeedJoined = {};
        std::optional<QStringList> connectedFriendIds = {};
        std::optional<QStringList> followingUserIds = {};
        std::optional<bool> isOptInDismissed = {};
        std::optional<QSet<QString>> savedPostIds = {};
        std::optional<QList<SocialNotificationItem>> notifications = {};
        std::optional<QSet<QString>> readNotificationIds = {};
        std::optional<qint64> lastSeenFeedTimestampMs = {};
    };
    FeedState copyWith(Changes changes) const;

    // Notifications whose id is not among the read ids (their own read flag is not consulted).
    int unreadNotificationsCount() const;
    // Whether the feed's navigation badge is lit for the viewer (the empty text when nobody is signed in):
    // unread notifications, another user's unviewed story, or (once a visit was recorded) another user's post
    // or comment newer than the last visit.
    bool hasUnreadFeedContent(const QString& viewerId) const;
    // The posts kept by currentFilter, in their order, then put in sortMode's order. A new list every call.
    QList<PostDto> filteredPosts(const FeedFilterContext& context) const;
    // The first post of that id, or none.
    std::optional<PostDto> postById(const QString& postId) const;
};

} // namespace zv
