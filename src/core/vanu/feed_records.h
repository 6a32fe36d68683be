#pragma once

#include "core/time/micro_date_time.h"
#include "core/vanu/social_records.h"

#include <nlohmann/json.hpp>

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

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
        std::optional<QString> authorAvatar;
        std::optional<QString> authorName;
        bool clearUserReaction = false;
        std::optional<QString> content;
        std::optional<MicroDateTime> editedAt;
        std::optional<QString> id;
        std::optional<bool> isEdited;
        std::optional<bool> isLiked;
        std::optional<QStringList> likedByUsers;
        std::optional<qint64> likesCount;
        std::optional<QMap<QString, qint64>> reactions;
        std::optional<QMap<QString, QString>> reactionsByUsers;
        std::optional<ReactionType> userReaction;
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

} // namespace zv
