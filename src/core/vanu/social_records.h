#pragma once

#include "core/time/micro_date_time.h"

#include <nlohmann/json.hpp>

#include <QMap>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

// The plain records of the social network that the social service hands to the rest of the app: posts with
// their authors, documents, surveys and events, the entries of the activity list, the two enumerations, and the
// friend records the contacts screens list.
//
// Posts are stored in account data and in the feed cache in the JSON form written here; the readers accept
// these camel-case keys and the snake-case keys of older stored data and of the social event contents.
// Readers that meet a value of the wrong kind throw std::invalid_argument; the stored-list readers catch it per
// record. Times that cannot be read never throw: the reader takes `now` instead (an unreadable edit time is
// none), so a caller with its own clock passes it.
namespace zv {

// Who may see a post. Stored under its name ("PUBLIC", ...).
enum class PostVisibility { PUBLIC, FOLLOWERS, PRIVATE, CLOSE_FRIENDS, ONLY_ME };

namespace postvisibility {
QString name(PostVisibility value);
// "PostVisibility." followed by the name.
QString toString(PostVisibility value);
// The value whose name equals the text exactly (case included); PUBLIC for any other text.
PostVisibility fromJson(const QString& name);
// A visibility word of a social event content: empty is PUBLIC; then, trimmed and lower-cased, "public",
// "friends_only" or "close_friends", "followers", "direct" or "only_me", "private"; anything else as fromJson.
PostVisibility fromPureMatrix(const std::optional<QString>& word);
} // namespace postvisibility

// The seven reactions of posts and comments.
enum class ReactionType { like, love, care, haha, wow, sad, angry };

struct ReactionTypeInfo
{
    ReactionType value;
    const char* name;
    const char* code;
    // The reaction key that is sent and shown (UTF-8).
    const char* emoji;
    // Shown beside the emoji (UTF-8).
    const char* label;
    // 0xAARRGGBB, the colour the label is drawn in.
    quint32 colorValue;
};

namespace reactiontype {
// All seven in their order.
const std::array<ReactionTypeInfo, 7>& all();
const ReactionTypeInfo& info(ReactionType value);
QString name(ReactionType value);
QString code(ReactionType value);
QString emoji(ReactionType value);
QString label(ReactionType value);
// "ReactionType." followed by the name.
QString toString(ReactionType value);
// A code ("LIKE"), a name ("like"), an emoji with or without its variation selector, and a few look-alikes
// (♥, 💖, a thumbs-up with a skin tone, 😂, 🤣); none for anything else.
std::optional<ReactionType> tryResolve(const std::optional<QString>& text);
// tryResolve, or like when it gives nothing.
ReactionType fromCode(const QString& text);
} // namespace reactiontype

// A document attached to a post. The reader also takes the content of a Matrix file message.
struct SocialFileAttachment
{
    QString url;
    QString name;
    std::optional<qint64> sizeBytes;
    std::optional<QString> mimeType;

    // {"url","name"}, then "sizeBytes" when known and "mimeType" when known and not empty.
    nlohmann::ordered_json toJson() const;
    // The size from "sizeBytes", "size_bytes", "size" or "info.size" (a number's integer part, else its text
    // read as an integer); the name from "name", "filename" or "body", trimmed, "Tệp đính kèm" when empty; the
    // MIME type from "mimeType", "mime_type", "mimetype" or "info.mimetype".
    static SocialFileAttachment fromJson(const nlohmann::json& json);
    SocialFileAttachment copyWith(QString newUrl) const;

    bool operator==(const SocialFileAttachment&) const = default;
};

// A survey carried by a post. Votes are keyed by option index (from 0).
struct SocialPollData
{
    QString question;
    QStringList options;
    QMap<int, QStringList> votesByOption;
    bool allowMultiple = false;

    // {"question","options","votesByOption","allowMultiple"}; vote keys as decimal text.
    nlohmann::ordered_json toJson() const;
    static SocialPollData fromJson(const nlohmann::json& json);
    SocialPollData copyWith(QMap<int, QStringList> newVotesByOption) const;

    // A voter is counted once per option chosen.
    int totalVotes() const;
    int votesFor(int option) const;
    bool hasUserVotedOption(int option, const QString& userId) const;

    bool operator==(const SocialPollData&) const = default;
};

// An event carried by a post.
struct SocialEventData
{
    QString title;
    // The date as the composer stored it (ISO 8601 text).
    QString dateIso;
    QString timeText;
    std::optional<QString> location;
    std::optional<QString> description;
    QStringList goingUserIds;
    QStringList interestedUserIds;

    nlohmann::ordered_json toJson() const;
    static SocialEventData fromJson(const nlohmann::json& json);
    SocialEventData copyWith(QStringList newGoing, QStringList newInterested) const;
    bool isGoing(const QString& userId) const;
    bool isInterested(const QString& userId) const;

    bool operator==(const SocialEventData&) const = default;
};

struct PostAuthorDto
{
    QString id;
    QString matrixId;
    std::optional<QString> displayName;
    std::optional<QString> avatarUrl;
    bool isVerified = false;

    // All five keys, absent values as null.
    nlohmann::ordered_json toJson() const;
    // "matrixId" falls back to "id"; "isVerified" false when missing.
    static PostAuthorDto fromJson(const nlohmann::json& json);

    bool operator==(const PostAuthorDto&) const = default;
};

// One social post.
struct PostDto
{
    QString id;
    std::optional<QString> roomId;
    std::optional<QString> groupId;
    std::optional<QString> groupName;
    QString content;
    QStringList mediaUrls;
    // One kind per entry of mediaUrls.
    QStringList mediaTypes;
    std::vector<SocialFileAttachment> fileAttachments;
    PostVisibility visibility = PostVisibility::PUBLIC;
    qint64 likesCount = 0;
    qint64 commentsCount = 0;
    qint64 sharesCount = 0;
    qint64 viewsCount = 0;
    QStringList hashtags;
    QStringList mentions;
    std::optional<QString> location;
    bool isPinned = false;
    bool isEdited = false;
    std::optional<MicroDateTime> editedAt;
    MicroDateTime createdAt;
    MicroDateTime updatedAt;
    PostAuthorDto author;
    bool isLiked = false;
    std::optional<QString> userReaction;
    std::optional<QString> aiSummary;
    std::optional<SocialPollData> pollData;
    std::optional<SocialEventData> eventData;

    nlohmann::ordered_json toJson() const;
    // Camel-case keys, else their snake-case aliases. Throws std::invalid_argument on a value of the wrong kind
    // (a count that is no integer, a flag that is no boolean, a text field or a list element that is no text).
    static PostDto fromJson(const nlohmann::json& json, const MicroDateTime& now = MicroDateTime::nowLocal());

    // What a copy may change; every member left unset keeps the post's value, so a copy never clears the edit
    // time, the survey or the event. clearUserReaction removes the viewer's reaction whatever userReaction says.
    struct Changes
    {
        std::optional<PostAuthorDto> author = {};
        std::optional<qint64> commentsCount = {};
        std::optional<QString> content = {};
        std::optional<MicroDateTime> editedAt = {};
        std::optional<SocialEventData> eventData = {};
        std::optional<std::vector<SocialFileAttachment>> fileAttachments = {};
        std::optional<QStringList> hashtags = {};
        std::optional<bool> isEdited = {};
        std::optional<bool> isLiked = {};
        std::optional<qint64> likesCount = {};
        std::optional<QStringList> mediaTypes = {};
        std::optional<QStringList> mediaUrls = {};
        std::optional<SocialPollData> pollData = {};
        std::optional<qint64> sharesCount = {};
        std::optional<MicroDateTime> updatedAt = {};
        std::optional<QString> userReaction = {};
        bool clearUserReaction = false;
    };
    PostDto copyWith(const Changes& changes) const;

    bool operator==(const PostDto&) const = default;
};

// One entry of the social activity list; rebuilt by every feed pass, never stored.
struct SocialNotificationItem
{
    // The causing event's id, or "profile_like:" + the liker's id.
    QString id;
    QString postId;
    std::optional<QString> commentId;
    QString roomId;
    std::optional<QString> groupName;
    QString actorId;
    QString actorName;
    std::optional<QString> actorAvatarUrl;
    // "comment", "reply", "mention", "reaction", "comment_reaction" or "profile_like".
    QString type;
    std::optional<QString> emoji;
    std::optional<QString> previewText;
    MicroDateTime createdAt;
    bool isRead = false;

    SocialNotificationItem copyWith(bool read) const;

    bool operator==(const SocialNotificationItem&) const = default;
};

// A friend as the contacts screens list it.
struct FriendDto
{
    QString id;
    QString userId;
    QString friendId;
    QString matrixId;
    QString displayName;
    std::optional<QString> avatarUrl;
    MicroDateTime createdAt;

    nlohmann::ordered_json toJson() const;
    bool operator==(const FriendDto&) const = default;
};

// A connection request as the contacts screens list it; `id` is the invitation's room id.
struct FriendRequestDto
{
    QString id;
    QString senderId;
    QString receiverId;
    QString status;
    QString message;
    MicroDateTime createdAt;
    MicroDateTime updatedAt;

    nlohmann::ordered_json toJson() const;
    bool operator==(const FriendRequestDto&) const = default;
};

} // namespace zv

Q_DECLARE_METATYPE(zv::PostDto)
