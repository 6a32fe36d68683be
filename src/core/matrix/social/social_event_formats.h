#pragma once

#include "core/time/micro_date_time.h"
#include "core/vanu/social_records.h"

#include <nlohmann/json.hpp>

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The contents of the social network's timeline events, key by key. Every post, comment and story has a plain
// m.text outer layer any Matrix client shows, and a nested social map ("im.vanu.post", "im.vanu.comment",
// "im.vanu.story"); readers merge the two with the nested map on top. Builders write the keys in a fixed
// order (ordered_json), so the same input always gives the same bytes.
namespace zv::socialformats {

inline constexpr const char* kPostEventType = "app.social.post";
inline constexpr const char* kCommentEventType = "app.social.comment";
inline constexpr const char* kStoryEventType = "app.social.story";
inline constexpr const char* kModerationReportEventType = "im.vanu.moderation.report";
inline constexpr const char* kAdminActionEventType = "app.social.admin.action";
inline constexpr const char* kProfileLikeEventType = "app.social.profile.like";

inline constexpr const char* kPostKey = "im.vanu.post";
inline constexpr const char* kCommentKey = "im.vanu.comment";
inline constexpr const char* kStoryKey = "im.vanu.story";

// Redaction reasons.
inline constexpr const char* kDeletedByAuthor = "deleted_by_author";
inline constexpr const char* kStoryDeletedByAuthor = "story_deleted_by_author";
inline constexpr const char* kUnreacted = "unreacted";
inline constexpr const char* kPollUnvote = "poll_unvote";
inline constexpr const char* kPollChangeVote = "poll_change_vote";
inline constexpr const char* kRsvpCancel = "rsvp_cancel";
inline constexpr const char* kRsvpChange = "rsvp_change";
inline constexpr const char* kAdminTakedown = "admin_takedown: Quản trị viên gỡ trực tiếp từ Bảng tin";

// How long a story lives.
inline constexpr qint64 kStoryLifetimeSeconds = 86'400;

// Milliseconds since the epoch, rounded down.
qint64 integerTime(const MicroDateTime& time);

// The outer layer's visibility word: "public", "friends_only" (followers and close friends) or "direct"
// (private and only me).
QString visibilityWireWord(PostVisibility visibility);

struct PostContentInput
{
    std::optional<QString> authorAvatarUrl;
    QString authorMatrixId;
    QString authorDisplayName;
    QString content;
    MicroDateTime createdAt;
    std::optional<SocialEventData> eventData;
    QStringList hashtags;
    std::optional<QString> location;
    QStringList mediaTypes;
    QStringList mediaUrls;
    QStringList mentions;
    std::optional<SocialPollData> pollData;
    PostVisibility visibility = PostVisibility::PUBLIC;
    std::optional<QString> authorBio;
    std::optional<QString> authorCoverUrl;
    std::optional<QString> feeling;
    std::vector<SocialFileAttachment> fileAttachments;
    std::optional<QString> groupId;
    std::optional<QString> groupName;
};

struct CommentContentInput
{
    std::optional<QString> authorAvatarUrl;
    QString authorMatrixId;
    QString authorDisplayName;
    MicroDateTime createdAt;
    std::optional<QString> imageUrl;
    // An event id ("$...") or a local post id.
    QString postId;
    std::optional<QString> replyToAuthorName;
    std::optional<QString> replyToCommentId;
    QString content;
    QStringList mentions;
    std::optional<QString> postAuthorId;
    std::optional<QString> replyToAuthorId;
};

struct StoryContentInput
{
    std::optional<QString> authorAvatarUrl;
    QString authorMatrixId;
    QString authorDisplayName;
    std::optional<QString> caption;
    MicroDateTime createdAt;
    // "m.image", "m.video" or "m.text" (a colour background).
    QString mediaType;
    QString mediaUrl;
};

nlohmann::ordered_json buildPurePostContent(const PostContentInput& post);
nlohmann::ordered_json buildPureCommentContent(const CommentContentInput& comment);
nlohmann::ordered_json buildPureStoryContent(const StoryContentInput& story);

// The edit of a post: `newContent` is the post builder's content of the edited post with "updated_at" (the
// edit's ISO time) appended; `editedNested` the edited event's own "im.vanu.post" map (none when it has none
// or could not be fetched). The edit's "body" is "* " + the new text, its nested map the old one with the
// edited fields set, and it carries "m.new_content" and an m.replace relation to `postEventId`.
nlohmann::ordered_json buildPostEditContent(const nlohmann::ordered_json& newContent,
    const std::optional<nlohmann::json>& editedNested, const QString& postEventId);
// The edit of a comment: `newContent` from the comment builder; the copy's "body" is "* " + the new text, it
// carries "m.new_content", and its relation is an m.replace of `commentEventId`.
nlohmann::ordered_json buildCommentEditContent(const nlohmann::ordered_json& newContent, const QString& commentEventId);
// The copy of a comment sent to the commenter's own wall: "post_id" set and "origin_comment_id" added in both
// layers.
nlohmann::ordered_json buildMirrorCommentContent(nlohmann::ordered_json content, const QString& postId,
    const QString& originCommentId);

// "📊_opt_<index>" and "📅_rsvp_<status>" ("going" or "interested").
QString buildPollVoteKey(int optionIndex);
QString buildEventRsvpKey(const QString& status);
// The vote's option index; none for another key or a suffix that is no integer.
std::optional<int> pollVoteOption(const QString& key);
// "going" or "interested"; none for another key or status.
std::optional<QString> eventRsvpStatus(const QString& key);

// An m.reaction: the m.annotation relation, then "target_author_id", "post_id" and "comment_id" when given and
// not empty (emotions only; votes and event replies carry none).
nlohmann::ordered_json buildReactionContent(const QString& targetEventId, const QString& key,
    const std::optional<QString>& targetAuthorId = std::nullopt, const std::optional<QString>& postId = std::nullopt,
    const std::optional<QString>& commentId = std::nullopt);

// A moderation report notice: "[MODERATION_REPORT] <post id>: <reason>", the record nested and again at the
// top level.
nlohmann::ordered_json buildModerationReportContent(const nlohmann::ordered_json& report, const QString& postId,
    const QString& reason);
// An administrator action notice: "[ADMIN_GOVERNANCE] <summary>", the record nested and again at the top level.
nlohmann::ordered_json buildAdminActionContent(const nlohmann::ordered_json& action, const QString& summary);

// A report read back: the nested record (else the whole content) with "id", "reporter_id", "reporter_name",
// "post_id", "reason", "status" ("PENDING") and "created_at" filled where missing.
nlohmann::json readModerationReport(const nlohmann::json& content, const QString& eventId, const QString& senderId,
    const QString& senderName, const QString& serverTimeIso);
// An administrator action read back: the nested record (else the whole content), "actor_id" and "timestamp"
// filled where missing.
nlohmann::json readAdminAction(const nlohmann::json& content, const QString& senderId, const QString& serverTimeIso);

// A like of a user's profile (read only): the fields under "app.social.profile.like" or flat in the content.
struct ProfileLike
{
    QString targetUserId;
    QString actorId;
    // False only for an explicit unlike.
    bool liked = true;
    std::optional<QString> actorName;
    std::optional<QString> actorAvatar;
};
std::optional<ProfileLike> readProfileLike(const nlohmann::json& content, const QString& senderId);

// The classifiers, by event type and content. A threaded message counts as a comment.
bool isPostEvent(const QString& type, const nlohmann::json& content);
bool isCommentEvent(const QString& type, const nlohmann::json& content);
bool isStoryEvent(const QString& type, const nlohmann::json& content);

// The content with the nested map written over it (when it is a map); a plain copy otherwise.
nlohmann::json extractPostData(const nlohmann::json& content);
nlohmann::json extractCommentData(const nlohmann::json& content);
nlohmann::json extractStoryData(const nlohmann::json& content);
// The same for any nested key.
nlohmann::json mergedContent(const nlohmann::json& content, const char* nestedKey);

} // namespace zv::socialformats
