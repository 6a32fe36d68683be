#include "core/matrix/social/social_event_formats.h"

#include "core/matrix/room_tool_json.h"
#include "core/matrix/social/social_event_rules.h"
#include "core/vanu/record_json.h"
#include "platform/json/qt_json.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace zv::socialformats {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;
using platform::json::toJsonArray;
using roomtools::utf8;
using vanujson::textOrNull;

const QString kPollVotePrefix = u"📊_opt_"_s;
const QString kRsvpPrefix = u"📅_rsvp_"_s;

QString isoTime(const MicroDateTime& time)
{
    return time.toIso8601String();
}

// A Matrix user id other than `self`, as far as notifications care: "@" ... ":".
bool isOtherUserId(const QString& id, const QString& self)
{
    return id.startsWith(u'@') && id.contains(u':') && id != self;
}

void appendOnce(QStringList& list, QSet<QString>& seen, const QString& id)
{
    if (seen.contains(id))
        return;
    seen.insert(id);
    list.append(id);
}

ordered_json mentionsObject(const QStringList& userIds)
{
    ordered_json mentions = ordered_json::object();
    mentions["user_ids"] = toJsonArray(userIds);
    return mentions;
}

ordered_json fileAttachmentsJson(const std::vector<SocialFileAttachment>& files)
{
    ordered_json list = ordered_json::array();
    for (const SocialFileAttachment& file : files)
        list.push_back(file.toJson());
    return list;
}

ordered_json attachmentsJson(const PostContentInput& post)
{
    ordered_json attachments = ordered_json::array();
    for (qsizetype i = 0; i < post.mediaUrls.size(); ++i) {
        const bool video = i < post.mediaTypes.size() && post.mediaTypes.at(i) == u"video";
        ordered_json info = ordered_json::object();
        info["mimetype"] = video ? "video/mp4" : "image/jpeg";
        ordered_json entry = ordered_json::object();
        entry["type"] = video ? "m.video" : "m.image";
        entry["url"] = utf8(post.mediaUrls.at(i));
        entry["info"] = std::move(info);
        attachments.push_back(std::move(entry));
    }
    for (const SocialFileAttachment& file : post.fileAttachments) {
        ordered_json info = ordered_json::object();
        if (file.mimeType && !file.mimeType->isEmpty())
            info["mimetype"] = utf8(*file.mimeType);
        if (file.sizeBytes)
            info["size"] = *file.sizeBytes;
        ordered_json entry = ordered_json::object();
        entry["type"] = "m.file";
        entry["url"] = utf8(file.url);
        entry["name"] = utf8(file.name);
        entry["filename"] = utf8(file.name);
        entry["info"] = std::move(info);
        attachments.push_back(std::move(entry));
    }
    return attachments;
}

bool notEmpty(const std::optional<QString>& text)
{
    return text && !text->isEmpty();
}

// The record of a notice: the nested map when it is one, else the whole content.
json noticeRecord(const json& content, const char* nestedKey)
{
    const json& nested = platform::json::memberOrNull(content, nestedKey);
    if (nested.is_object())
        return nested;
    return content.is_object() ? content : json::object();
}

void fillText(json& record, const char* key, const QString& value)
{
    const json* present = platform::json::findMember(record, key);
    if (!present || present->is_null())
        record[key] = utf8(value);
}

ordered_json noticeContent(const QString& body, const char* nestedKey, const ordered_json& record)
{
    ordered_json content = ordered_json::object();
    content["msgtype"] = "m.notice";
    content["body"] = utf8(body);
    content[nestedKey] = record;
    for (const auto& [key, value] : record.items())
        content[key] = value;
    return content;
}

bool hasKey(const json& content, const char* key)
{
    return content.is_object() && content.contains(key);
}

} // namespace

qint64 integerTime(const MicroDateTime& time)
{
    const qint64 micros = time.microsecondsSinceEpoch();
    return micros >= 0 ? micros / 1000 : -((-micros + 999) / 1000);
}

QString visibilityWireWord(PostVisibility visibility)
{
    switch (visibility) {
    case PostVisibility::PUBLIC:
        return u"public"_s;
    case PostVisibility::FOLLOWERS:
    case PostVisibility::CLOSE_FRIENDS:
        return u"friends_only"_s;
    case PostVisibility::PRIVATE:
    case PostVisibility::ONLY_ME:
        return u"direct"_s;
    }
    return u"public"_s;
}

ordered_json buildPurePostContent(const PostContentInput& post)
{
    QStringList mediaTypes = post.mediaTypes;
    if (mediaTypes.isEmpty()) {
        for (qsizetype i = 0; i < post.mediaUrls.size(); ++i)
            mediaTypes.append(u"image"_s);
    }
    QStringList notify;
    QSet<QString> seen;
    for (const QString& mention : post.mentions) {
        const QString id = mention.trimmed();
        if (isOtherUserId(id, post.authorMatrixId))
            appendOnce(notify, seen, id);
    }

    ordered_json nested = ordered_json::object();
    nested["content"] = utf8(post.content);
    nested["media_urls"] = toJsonArray(post.mediaUrls);
    nested["media_types"] = toJsonArray(mediaTypes);
    if (!post.fileAttachments.empty())
        nested["file_attachments"] = fileAttachmentsJson(post.fileAttachments);
    nested["location"] = textOrNull(post.location);
    nested["feeling"] = textOrNull(post.feeling);
    nested["hashtags"] = toJsonArray(post.hashtags);
    nested["mentions"] = toJsonArray(post.mentions);
    nested["author_id"] = utf8(post.authorMatrixId);
    nested["author_name"] = utf8(post.authorDisplayName);
    nested["author_avatar"] = textOrNull(post.authorAvatarUrl);
    if (notEmpty(post.authorBio))
        nested["author_bio"] = utf8(*post.authorBio);
    if (notEmpty(post.authorCoverUrl))
        nested["author_cover_url"] = utf8(*post.authorCoverUrl);
    nested["visibility"] = utf8(postvisibility::name(post.visibility));
    nested["created_at"] = utf8(isoTime(post.createdAt));
    if (post.pollData)
        nested["poll"] = post.pollData->toJson();
    if (post.eventData)
        nested["event_info"] = post.eventData->toJson();
    if (post.groupId)
        nested["group_id"] = utf8(*post.groupId);
    if (post.groupName)
        nested["group_name"] = utf8(*post.groupName);

    ordered_json out = ordered_json::object();
    out["msgtype"] = "m.text";
    out["body"] = utf8(post.content);
    out["formatted_body"] = utf8(post.content);
    out["format"] = "org.matrix.custom.html";
    out["attachments"] = attachmentsJson(post);
    out["media_urls"] = toJsonArray(post.mediaUrls);
    if (!post.fileAttachments.empty())
        out["file_attachments"] = fileAttachmentsJson(post.fileAttachments);
    out["visibility"] = utf8(visibilityWireWord(post.visibility));
    out["tags"] = toJsonArray(post.hashtags);
    out["hashtags"] = toJsonArray(post.hashtags);
    out["mentions"] = toJsonArray(post.mentions);
    if (post.location)
        out["location"] = utf8(*post.location);
    if (post.feeling)
        out["feeling"] = utf8(*post.feeling);
    out["author_id"] = utf8(post.authorMatrixId);
    out["author_name"] = utf8(post.authorDisplayName);
    if (post.authorAvatarUrl)
        out["author_avatar"] = utf8(*post.authorAvatarUrl);
    if (notEmpty(post.authorBio))
        out["author_bio"] = utf8(*post.authorBio);
    if (notEmpty(post.authorCoverUrl))
        out["author_cover_url"] = utf8(*post.authorCoverUrl);
    out["created_at"] = integerTime(post.createdAt);
    out["created_at_iso"] = utf8(isoTime(post.createdAt));
    if (post.pollData)
        out["poll"] = post.pollData->toJson();
    if (post.eventData)
        out["event_info"] = post.eventData->toJson();
    if (post.groupId)
        out["group_id"] = utf8(*post.groupId);
    if (post.groupName)
        out["group_name"] = utf8(*post.groupName);
    if (!notify.isEmpty())
        out["m.mentions"] = mentionsObject(notify);
    out[kPostKey] = std::move(nested);
    return out;
}

ordered_json buildPureCommentContent(const CommentContentInput& comment)
{
    QStringList mentions;
    QSet<QString> seenMentions;
    for (const QString& mention : comment.mentions) {
        const QString id = mention.trimmed();
        if (!id.isEmpty())
            appendOnce(mentions, seenMentions, id);
    }
    QStringList notify;
    QSet<QString> seenNotify;
    for (const std::optional<QString>& author : {comment.postAuthorId, comment.replyToAuthorId}) {
        const QString id = author.value_or(QString()).trimmed();
        if (isOtherUserId(id, comment.authorMatrixId))
            appendOnce(notify, seenNotify, id);
    }
    for (const QString& id : std::as_const(mentions)) {
        if (isOtherUserId(id, comment.authorMatrixId))
            appendOnce(notify, seenNotify, id);
    }

    ordered_json nested = ordered_json::object();
    nested["post_id"] = utf8(comment.postId);
    nested["content"] = utf8(comment.content);
    nested["image_url"] = textOrNull(comment.imageUrl);
    nested["reply_to_author_name"] = textOrNull(comment.replyToAuthorName);
    nested["reply_to_comment_id"] = textOrNull(comment.replyToCommentId);
    if (comment.postAuthorId)
        nested["post_author_id"] = utf8(*comment.postAuthorId);
    if (comment.replyToAuthorId)
        nested["reply_to_author_id"] = utf8(*comment.replyToAuthorId);
    if (!mentions.isEmpty())
        nested["mentions"] = toJsonArray(mentions);
    nested["author_id"] = utf8(comment.authorMatrixId);
    nested["author_name"] = utf8(comment.authorDisplayName);
    nested["author_avatar"] = textOrNull(comment.authorAvatarUrl);
    nested["created_at"] = utf8(isoTime(comment.createdAt));

    ordered_json out = ordered_json::object();
    out["msgtype"] = "m.text";
    out["body"] = utf8(comment.content);
    out["content"] = utf8(comment.content);
    out["post_id"] = utf8(comment.postId);
    if (comment.imageUrl)
        out["image_url"] = utf8(*comment.imageUrl);
    if (comment.replyToAuthorName)
        out["reply_to_author_name"] = utf8(*comment.replyToAuthorName);
    if (comment.replyToCommentId)
        out["reply_to_comment_id"] = utf8(*comment.replyToCommentId);
    if (comment.postAuthorId)
        out["post_author_id"] = utf8(*comment.postAuthorId);
    if (comment.replyToAuthorId)
        out["reply_to_author_id"] = utf8(*comment.replyToAuthorId);
    if (!mentions.isEmpty())
        out["mentions"] = toJsonArray(mentions);
    out["author_id"] = utf8(comment.authorMatrixId);
    out["author_name"] = utf8(comment.authorDisplayName);
    if (comment.authorAvatarUrl)
        out["author_avatar"] = utf8(*comment.authorAvatarUrl);
    out["created_at"] = integerTime(comment.createdAt);
    if (!notify.isEmpty())
        out["m.mentions"] = mentionsObject(notify);
    if (comment.postId.startsWith(u'$')) {
        const bool repliesToEvent = comment.replyToCommentId && comment.replyToCommentId->startsWith(u'$');
        ordered_json inReplyTo = ordered_json::object();
        inReplyTo["event_id"] = utf8(repliesToEvent ? *comment.replyToCommentId : comment.postId);
        ordered_json relation = ordered_json::object();
        relation["rel_type"] = "m.thread";
        relation["event_id"] = utf8(comment.postId);
        relation["is_falling_back"] = true;
        relation["m.in_reply_to"] = std::move(inReplyTo);
        out["m.relates_to"] = std::move(relation);
    }
    out[kCommentKey] = std::move(nested);
    return out;
}

ordered_json buildPureStoryContent(const StoryContentInput& story)
{
    const MicroDateTime expiresAt = story.createdAt + std::chrono::seconds(kStoryLifetimeSeconds);

    ordered_json nested = ordered_json::object();
    nested["media_url"] = utf8(story.mediaUrl);
    nested["caption"] = textOrNull(story.caption);
    nested["author_id"] = utf8(story.authorMatrixId);
    nested["author_name"] = utf8(story.authorDisplayName);
    nested["author_avatar"] = textOrNull(story.authorAvatarUrl);
    nested["created_at"] = utf8(isoTime(story.createdAt));
    nested["expires_at"] = utf8(isoTime(expiresAt));

    const QString caption = story.caption.value_or(QString());
    ordered_json out = ordered_json::object();
    out["msgtype"] = "m.text";
    out["body"] = utf8(u"[Story 24h] "_s + caption);
    out["media_type"] = utf8(story.mediaType);
    out["url"] = utf8(story.mediaUrl);
    out["media_url"] = utf8(story.mediaUrl);
    out["caption"] = utf8(caption);
    out["background_color"] = "#1E1E2E";
    out["author_id"] = utf8(story.authorMatrixId);
    out["author_name"] = utf8(story.authorDisplayName);
    if (story.authorAvatarUrl)
        out["author_avatar"] = utf8(*story.authorAvatarUrl);
    out["created_at"] = integerTime(story.createdAt);
    out["expires_at"] = integerTime(expiresAt);
    out["expires_at_iso"] = utf8(isoTime(expiresAt));
    out[kStoryKey] = std::move(nested);
    return out;
}

ordered_json buildPostEditContent(const ordered_json& newContent, const std::optional<json>& editedNested,
    const QString& postEventId)
{
    static const ordered_json kNone;
    const ordered_json& fresh = newContent.contains(kPostKey) ? newContent.at(kPostKey) : kNone;
    const auto freshValue = [&fresh](const char* key) {
        return fresh.is_object() && fresh.contains(key) ? fresh.at(key) : ordered_json(nullptr);
    };

    ordered_json merged = ordered_json::object();
    if (editedNested && editedNested->is_object()) {
        for (const auto& [key, value] : editedNested->items())
            merged[key] = value;
    }
    merged["content"] = freshValue("content");
    merged["media_urls"] = freshValue("media_urls");
    merged["media_types"] = freshValue("media_types");
    merged["file_attachments"] = fresh.is_object() && fresh.contains("file_attachments")
        ? fresh.at("file_attachments")
        : ordered_json::array();
    merged["hashtags"] = freshValue("hashtags");
    merged["mentions"] = freshValue("mentions");
    merged["location"] = freshValue("location");
    merged["updated_at"] = newContent.contains("updated_at") ? newContent.at("updated_at") : ordered_json(nullptr);
    for (const char* key : {"poll", "event_info"}) {
        if (fresh.is_object() && fresh.contains(key))
            merged[key] = fresh.at(key);
    }

    ordered_json edit = newContent;
    const std::string text = fresh.is_object() && fresh.contains("content") && fresh.at("content").is_string()
        ? fresh.at("content").get<std::string>()
        : std::string();
    edit["body"] = "* " + text;
    edit[kPostKey] = std::move(merged);
    edit["m.new_content"] = newContent;
    ordered_json relation = ordered_json::object();
    relation["rel_type"] = "m.replace";
    relation["event_id"] = utf8(postEventId);
    edit["m.relates_to"] = std::move(relation);
    return edit;
}

ordered_json buildCommentEditContent(const ordered_json& newContent, const QString& commentEventId)
{
    ordered_json edit = newContent;
    const std::string text = newContent.contains("content") && newContent.at("content").is_string()
        ? newContent.at("content").get<std::string>()
        : std::string();
    edit["body"] = "* " + text;
    edit["m.new_content"] = newContent;
    ordered_json relation = ordered_json::object();
    relation["rel_type"] = "m.replace";
    relation["event_id"] = utf8(commentEventId);
    edit["m.relates_to"] = std::move(relation);
    return edit;
}

ordered_json buildMirrorCommentContent(ordered_json content, const QString& postId, const QString& originCommentId)
{
    content["post_id"] = utf8(postId);
    content["origin_comment_id"] = utf8(originCommentId);
    if (content.contains(kCommentKey) && content[kCommentKey].is_object()) {
        content[kCommentKey]["post_id"] = utf8(postId);
        content[kCommentKey]["origin_comment_id"] = utf8(originCommentId);
    }
    return content;
}

QString buildPollVoteKey(int optionIndex)
{
    return kPollVotePrefix + QString::number(optionIndex);
}

QString buildEventRsvpKey(const QString& status)
{
    return kRsvpPrefix + status;
}

std::optional<int> pollVoteOption(const QString& key)
{
    if (!key.startsWith(kPollVotePrefix))
        return std::nullopt;
    bool ok = false;
    const int option = key.mid(kPollVotePrefix.size()).toInt(&ok);
    return ok ? std::optional<int>(option) : std::nullopt;
}

std::optional<QString> eventRsvpStatus(const QString& key)
{
    if (!key.startsWith(kRsvpPrefix))
        return std::nullopt;
    const QString status = key.mid(kRsvpPrefix.size());
    if (status == u"going" || status == u"interested")
        return status;
    return std::nullopt;
}

ordered_json buildReactionContent(const QString& targetEventId, const QString& key,
    const std::optional<QString>& targetAuthorId, const std::optional<QString>& postId,
    const std::optional<QString>& commentId)
{
    ordered_json relation = ordered_json::object();
    relation["rel_type"] = "m.annotation";
    relation["event_id"] = utf8(targetEventId);
    relation["key"] = utf8(key);
    ordered_json content = ordered_json::object();
    content["m.relates_to"] = std::move(relation);
    if (isControlReactionKey(key))
        return content;
    if (notEmpty(targetAuthorId))
        content["target_author_id"] = utf8(*targetAuthorId);
    if (notEmpty(postId))
        content["post_id"] = utf8(*postId);
    if (notEmpty(commentId))
        content["comment_id"] = utf8(*commentId);
    return content;
}

ordered_json buildModerationReportContent(const ordered_json& report, const QString& postId, const QString& reason)
{
    return noticeContent(u"[MODERATION_REPORT] "_s + postId + u": "_s + reason, kModerationReportEventType, report);
}

ordered_json buildAdminActionContent(const ordered_json& action, const QString& summary)
{
    return noticeContent(u"[ADMIN_GOVERNANCE] "_s + summary, kAdminActionEventType, action);
}

json readModerationReport(const json& content, const QString& eventId, const QString& senderId,
    const QString& senderName, const QString& serverTimeIso)
{
    json report = noticeRecord(content, kModerationReportEventType);
    fillText(report, "id", eventId);
    fillText(report, "reporter_id", senderId);
    fillText(report, "reporter_name", senderName);
    fillText(report, "post_id", QString());
    fillText(report, "reason", QString());
    fillText(report, "status", u"PENDING"_s);
    fillText(report, "created_at", serverTimeIso);
    return report;
}

json readAdminAction(const json& content, const QString& senderId, const QString& serverTimeIso)
{
    json action = noticeRecord(content, kAdminActionEventType);
    fillText(action, "actor_id", senderId);
    fillText(action, "timestamp", serverTimeIso);
    return action;
}

std::optional<ProfileLike> readProfileLike(const json& content, const QString& senderId)
{
    const json record = noticeRecord(content, kProfileLikeEventType);
    const auto text = [&record](const char* key) -> std::optional<QString> {
        const json* value = vanujson::memberOrAlias(record, key, nullptr);
        if (!value)
            return std::nullopt;
        const QString trimmed = vanujson::textForm(*value).trimmed();
        return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
    };
    const std::optional<QString> target = text("target_user_id");
    if (!target)
        return std::nullopt;
    ProfileLike like;
    like.targetUserId = *target;
    like.actorId = text("actor_id").value_or(senderId);
    const json* liked = platform::json::findMember(record, "liked");
    like.liked = !(liked && liked->is_boolean() && !liked->get<bool>());
    like.actorName = text("actor_name");
    like.actorAvatar = text("actor_avatar");
    return like;
}

bool isPostEvent(const QString& type, const json& content)
{
    return type == QLatin1StringView(kPostEventType) || hasKey(content, kPostKey);
}

bool isCommentEvent(const QString& type, const json& content)
{
    if (type == QLatin1StringView(kCommentEventType) || hasKey(content, kCommentKey))
        return true;
    const json& relation = platform::json::memberOrNull(content, "m.relates_to");
    return relation.is_object() && platform::json::memberOrNull(relation, "rel_type") == "m.thread";
}

bool isStoryEvent(const QString& type, const json& content)
{
    return type == QLatin1StringView(kStoryEventType) || hasKey(content, kStoryKey);
}

json mergedContent(const json& content, const char* nestedKey)
{
    json merged = content.is_object() ? content : json::object();
    const json& nested = platform::json::memberOrNull(content, nestedKey);
    if (nested.is_object()) {
        for (const auto& [key, value] : nested.items())
            merged[key] = value;
    }
    return merged;
}

json extractPostData(const json& content)
{
    return mergedContent(content, kPostKey);
}

json extractCommentData(const json& content)
{
    return mergedContent(content, kCommentKey);
}

json extractStoryData(const json& content)
{
    return mergedContent(content, kStoryKey);
}

} // namespace zv::socialformats
