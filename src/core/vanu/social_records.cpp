#include "core/vanu/social_records.h"

#include "core/matrix/room_tool_json.h"
#include "core/vanu/record_json.h"
#include "platform/json/qt_json.h"

#include <cmath>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace zv {

using nlohmann::json;
using nlohmann::ordered_json;
using platform::json::toJsonArray;
using roomtools::arrayMember;
using roomtools::boolMember;
using roomtools::integerMember;
using roomtools::textMember;
using roomtools::utf8;
using vanujson::memberOrAlias;
using vanujson::strictTexts;
using vanujson::textForm;
using vanujson::textOrNull;

namespace {

constexpr std::array<const char*, 5> kVisibilityNames = {"PUBLIC", "FOLLOWERS", "PRIVATE", "CLOSE_FRIENDS", "ONLY_ME"};

// The reactions, their keys and their colours. The love emoji carries the variation selector U+FE0F.
constexpr std::array<ReactionTypeInfo, 7> kReactions = {{
    {ReactionType::like, "like", "LIKE", "\U0001F44D", "Thích", 0xFF0068FF},
    {ReactionType::love, "love", "LOVE", "\u2764\uFE0F", "Yêu thích", 0xFFEF4444},
    {ReactionType::care, "care", "CARE", "\U0001F970", "Thương thương", 0xFFF59E0B},
    {ReactionType::haha, "haha", "HAHA", "\U0001F606", "Haha", 0xFFF59E0B},
    {ReactionType::wow, "wow", "WOW", "\U0001F62E", "Wow", 0xFFF59E0B},
    {ReactionType::sad, "sad", "SAD", "\U0001F622", "Buồn", 0xFF3B82F6},
    {ReactionType::angry, "angry", "ANGRY", "\U0001F621", "Phẫn nộ", 0xFFEA580C},
}};

QString withoutVariationSelectors(QString text)
{
    return text.remove(QChar(0xFE0F));
}

// The first of `keys` that is present (not missing, not null).
const json* firstPresent(const json& object, std::initializer_list<const char*> keys)
{
    for (const char* key : keys) {
        if (const json* value = platform::json::findMember(object, key); value && !value->is_null())
            return value;
    }
    return nullptr;
}

// A time read leniently: the value's text parsed as ISO 8601; none when missing or unreadable.
std::optional<MicroDateTime> timeOf(const json* value)
{
    if (!value || value->is_null())
        return std::nullopt;
    return MicroDateTime::fromIso8601String(textForm(*value));
}

} // namespace

// --- PostVisibility -------------------------------------------------------------------------------------------

QString postvisibility::name(PostVisibility value)
{
    return QString::fromLatin1(kVisibilityNames.at(std::size_t(value)));
}

QString postvisibility::toString(PostVisibility value)
{
    return u"PostVisibility."_s + name(value);
}

PostVisibility postvisibility::fromJson(const QString& text)
{
    for (std::size_t i = 0; i < kVisibilityNames.size(); ++i) {
        if (text == QLatin1StringView(kVisibilityNames[i]))
            return PostVisibility(i);
    }
    return PostVisibility::PUBLIC;
}

PostVisibility postvisibility::fromPureMatrix(const std::optional<QString>& word)
{
    if (!word || word->isEmpty())
        return PostVisibility::PUBLIC;
    const QString normal = word->trimmed().toLower();
    if (normal == u"public")
        return PostVisibility::PUBLIC;
    if (normal == u"friends_only" || normal == u"close_friends")
        return PostVisibility::CLOSE_FRIENDS;
    if (normal == u"followers")
        return PostVisibility::FOLLOWERS;
    if (normal == u"direct" || normal == u"only_me")
        return PostVisibility::ONLY_ME;
    if (normal == u"private")
        return PostVisibility::PRIVATE;
    return fromJson(*word);
}

// --- ReactionType ---------------------------------------------------------------------------------------------

const std::array<ReactionTypeInfo, 7>& reactiontype::all()
{
    return kReactions;
}

const ReactionTypeInfo& reactiontype::info(ReactionType value)
{
    return kReactions.at(std::size_t(value));
}

QString reactiontype::name(ReactionType value)
{
    return QString::fromLatin1(info(value).name);
}

QString reactiontype::code(ReactionType value)
{
    return QString::fromLatin1(info(value).code);
}

QString reactiontype::emoji(ReactionType value)
{
    return QString::fromUtf8(info(value).emoji);
}

QString reactiontype::label(ReactionType value)
{
    return QString::fromUtf8(info(value).label);
}

QString reactiontype::toString(ReactionType value)
{
    return u"ReactionType."_s + name(value);
}

std::optional<ReactionType> reactiontype::tryResolve(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    const QString input = text->trimmed();
    if (input.isEmpty())
        return std::nullopt;
    const QString upper = input.toUpper();
    const QString lower = input.toLower();
    const QString bare = withoutVariationSelectors(input);
    for (const ReactionTypeInfo& reaction : kReactions) {
        const QString ownEmoji = QString::fromUtf8(reaction.emoji);
        if (upper == QLatin1StringView(reaction.code) || lower == QLatin1StringView(reaction.name) || input == ownEmoji
            || bare == withoutVariationSelectors(ownEmoji))
            return reaction.value;
    }
    if (bare == u"\u2764" || bare == u"\u2665")
        return ReactionType::love;
    if (input == u"\U0001F496" || input == u"\U0001F497")
        return ReactionType::love;
    if (bare.startsWith(u"\U0001F44D"))
        return ReactionType::like;
    if (input == u"\U0001F602" || input == u"\U0001F923")
        return ReactionType::haha;
    return std::nullopt;
}

ReactionType reactiontype::fromCode(const QString& text)
{
    return tryResolve(text).value_or(ReactionType::like);
}

// --- SocialFileAttachment -------------------------------------------------------------------------------------

ordered_json SocialFileAttachment::toJson() const
{
    ordered_json out = ordered_json::object();
    out["url"] = utf8(url);
    out["name"] = utf8(name);
    if (sizeBytes)
        out["sizeBytes"] = *sizeBytes;
    if (mimeType && !mimeType->isEmpty())
        out["mimeType"] = utf8(*mimeType);
    return out;
}

SocialFileAttachment SocialFileAttachment::fromJson(const json& object)
{
    static const json kNoInfo = json::object();
    const json* infoMember = platform::json::findMember(object, "info");
    const json& info = infoMember && infoMember->is_object() ? *infoMember : kNoInfo;

    SocialFileAttachment attachment;
    const json* size = firstPresent(object, {"sizeBytes", "size_bytes", "size"});
    if (!size)
        size = firstPresent(info, {"size"});
    if (size) {
        if (size->is_number_integer())
            attachment.sizeBytes = size->get<qint64>();
        else if (size->is_number_float() && std::isfinite(size->get<double>()))
            attachment.sizeBytes = qint64(std::trunc(size->get<double>()));
        else {
            bool ok = false;
            const qint64 parsed = textForm(*size).trimmed().toLongLong(&ok);
            if (ok)
                attachment.sizeBytes = parsed;
        }
    }
    if (const json* url = firstPresent(object, {"url"}))
        attachment.url = textForm(*url);
    if (const json* name = firstPresent(object, {"name", "filename", "body"}))
        attachment.name = textForm(*name).trimmed();
    if (attachment.name.isEmpty())
        attachment.name = u"Tệp đính kèm"_s;
    const json* mime = firstPresent(object, {"mimeType", "mime_type", "mimetype"});
    if (!mime)
        mime = firstPresent(info, {"mimetype"});
    if (mime)
        attachment.mimeType = textForm(*mime);
    return attachment;
}

SocialFileAttachment SocialFileAttachment::copyWith(QString newUrl) const
{
    SocialFileAttachment copy = *this;
    copy.url = std::move(newUrl);
    return copy;
}

// --- SocialPollData -------------------------------------------------------------------------------------------

ordered_json SocialPollData::toJson() const
{
    ordered_json votes = ordered_json::object();
    for (auto it = votesByOption.cbegin(); it != votesByOption.cend(); ++it)
        votes[std::to_string(it.key())] = toJsonArray(it.value());
    ordered_json out = ordered_json::object();
    out["question"] = utf8(question);
    out["options"] = toJsonArray(options);
    out["votesByOption"] = std::move(votes);
    out["allowMultiple"] = allowMultiple;
    return out;
}

SocialPollData SocialPollData::fromJson(const json& object)
{
    SocialPollData poll;
    if (const json* votes = memberOrAlias(object, "votesByOption", "votes_by_option"); votes && votes->is_object()) {
        for (auto it = votes->begin(); it != votes->end(); ++it) {
            bool ok = false;
            const int option = QString::fromStdString(it.key()).toInt(&ok);
            if (!ok || !it.value().is_array())
                continue;
            QStringList voters;
            for (const json& voter : it.value()) {
                QString id = textForm(voter);
                if (!id.isEmpty())
                    voters.append(std::move(id));
            }
            poll.votesByOption.insert(option, voters);
        }
    }
    if (const json* question = memberOrAlias(object, "question", nullptr))
        poll.question = textForm(*question);
    poll.options = strictTexts(object, "options", nullptr);
    const json* multiple = platform::json::findMember(object, "allowMultiple");
    if (!(multiple && multiple->is_boolean()))
        multiple = platform::json::findMember(object, "allow_multiple");
    poll.allowMultiple = multiple && multiple->is_boolean() && multiple->get<bool>();
    return poll;
}

SocialPollData SocialPollData::copyWith(QMap<int, QStringList> newVotesByOption) const
{
    SocialPollData copy = *this;
    copy.votesByOption = std::move(newVotesByOption);
    return copy;
}

int SocialPollData::totalVotes() const
{
    int total = 0;
    for (const QStringList& voters : votesByOption)
        total += int(voters.size());
    return total;
}

int SocialPollData::votesFor(int option) const
{
    return int(votesByOption.value(option).size());
}

bool SocialPollData::hasUserVotedOption(int option, const QString& userId) const
{
    return !userId.isEmpty() && votesByOption.value(option).contains(userId);
}

// --- SocialEventData ------------------------------------------------------------------------------------------

ordered_json SocialEventData::toJson() const
{
    ordered_json out = ordered_json::object();
    out["title"] = utf8(title);
    out["dateIso"] = utf8(dateIso);
    out["timeText"] = utf8(timeText);
    if (location)
        out["location"] = utf8(*location);
    if (description)
        out["description"] = utf8(*description);
    out["goingUserIds"] = toJsonArray(goingUserIds);
    out["interestedUserIds"] = toJsonArray(interestedUserIds);
    return out;
}

SocialEventData SocialEventData::fromJson(const json& object)
{
    SocialEventData event;
    if (const json* title = memberOrAlias(object, "title", nullptr))
        event.title = textForm(*title);
    if (const json* date = memberOrAlias(object, "dateIso", "date_iso"))
        event.dateIso = textForm(*date);
    if (const json* time = memberOrAlias(object, "timeText", "time_text"))
        event.timeText = textForm(*time);
    if (const json* location = memberOrAlias(object, "location", nullptr))
        event.location = textForm(*location);
    if (const json* description = memberOrAlias(object, "description", nullptr))
        event.description = textForm(*description);
    event.goingUserIds = strictTexts(object, "goingUserIds", "going_user_ids");
    event.interestedUserIds = strictTexts(object, "interestedUserIds", "interested_user_ids");
    return event;
}

SocialEventData SocialEventData::copyWith(QStringList newGoing, QStringList newInterested) const
{
    SocialEventData copy = *this;
    copy.goingUserIds = std::move(newGoing);
    copy.interestedUserIds = std::move(newInterested);
    return copy;
}

bool SocialEventData::isGoing(const QString& userId) const
{
    return !userId.isEmpty() && goingUserIds.contains(userId);
}

bool SocialEventData::isInterested(const QString& userId) const
{
    return !userId.isEmpty() && interestedUserIds.contains(userId);
}

// --- PostAuthorDto --------------------------------------------------------------------------------------------

ordered_json PostAuthorDto::toJson() const
{
    ordered_json out = ordered_json::object();
    out["id"] = utf8(id);
    out["matrixId"] = utf8(matrixId);
    out["displayName"] = textOrNull(displayName);
    out["avatarUrl"] = textOrNull(avatarUrl);
    out["isVerified"] = isVerified;
    return out;
}

PostAuthorDto PostAuthorDto::fromJson(const json& object)
{
    PostAuthorDto author;
    if (const json* id = memberOrAlias(object, "id", nullptr))
        author.id = textForm(*id);
    const json* matrixId = memberOrAlias(object, "matrixId", nullptr);
    author.matrixId = matrixId ? textForm(*matrixId) : author.id;
    if (const json* name = memberOrAlias(object, "displayName", nullptr))
        author.displayName = textForm(*name);
    if (const json* avatar = memberOrAlias(object, "avatarUrl", nullptr))
        author.avatarUrl = textForm(*avatar);
    author.isVerified = boolMember(object, "isVerified").value_or(false);
    return author;
}

// --- PostDto --------------------------------------------------------------------------------------------------

ordered_json PostDto::toJson() const
{
    const auto isoOrNull = [](const std::optional<MicroDateTime>& time) {
        return time ? ordered_json(utf8(time->toIso8601String())) : ordered_json(nullptr);
    };
    ordered_json out = ordered_json::object();
    out["id"] = utf8(id);
    out["roomId"] = textOrNull(roomId);
    if (groupId)
        out["groupId"] = utf8(*groupId);
    if (groupName)
        out["groupName"] = utf8(*groupName);
    out["content"] = utf8(content);
    out["mediaUrls"] = toJsonArray(mediaUrls);
    out["mediaTypes"] = toJsonArray(mediaTypes);
    if (!fileAttachments.empty()) {
        ordered_json files = ordered_json::array();
        for (const SocialFileAttachment& file : fileAttachments)
            files.push_back(file.toJson());
        out["fileAttachments"] = std::move(files);
    }
    out["visibility"] = utf8(postvisibility::name(visibility));
    out["likesCount"] = likesCount;
    out["commentsCount"] = commentsCount;
    out["sharesCount"] = sharesCount;
    out["viewsCount"] = viewsCount;
    out["hashtags"] = toJsonArray(hashtags);
    out["mentions"] = toJsonArray(mentions);
    out["location"] = textOrNull(location);
    out["isPinned"] = isPinned;
    out["isEdited"] = isEdited;
    out["editedAt"] = isoOrNull(editedAt);
    out["createdAt"] = utf8(createdAt.toIso8601String());
    out["updatedAt"] = utf8(updatedAt.toIso8601String());
    out["author"] = author.toJson();
    out["isLiked"] = isLiked;
    out["userReaction"] = textOrNull(userReaction);
    out["aiSummary"] = textOrNull(aiSummary);
    if (pollData)
        out["pollData"] = pollData->toJson();
    if (eventData)
        out["eventData"] = eventData->toJson();
    return out;
}

PostDto PostDto::fromJson(const json& object, const MicroDateTime& now)
{
    // The strict readers of a key with its alias: the alias is read only when the key is missing or null.
    const auto text = [&object](const char* key, const char* alias = nullptr) {
        std::optional<QString> value = textMember(object, key);
        if (!value && alias)
            value = textMember(object, alias);
        return value;
    };
    const auto integer = [&object](const char* key, const char* alias) {
        std::optional<qint64> value = integerMember(object, key);
        return value ? *value : integerMember(object, alias).value_or(0);
    };
    const auto flag = [&object](const char* key, const char* alias) {
        std::optional<bool> value = boolMember(object, key);
        return value ? *value : boolMember(object, alias).value_or(false);
    };

    PostDto post;
    if (const json* poll = memberOrAlias(object, "pollData", "poll"); poll && poll->is_object())
        post.pollData = SocialPollData::fromJson(*poll);
    if (const json* event = memberOrAlias(object, "eventData", "event_info"); event && event->is_object())
        post.eventData = SocialEventData::fromJson(*event);
    if (const json* files = memberOrAlias(object, "fileAttachments", "file_attachments"); files && files->is_array()) {
        for (const json& file : *files) {
            if (!file.is_object())
                continue;
            SocialFileAttachment attachment = SocialFileAttachment::fromJson(file);
            if (!attachment.url.isEmpty())
                post.fileAttachments.push_back(std::move(attachment));
        }
    }
    post.id = text("id").value_or(QString());
    post.roomId = text("roomId", "room_id");
    post.groupId = text("groupId", "group_id");
    post.groupName = text("groupName", "group_name");
    post.content = text("content").value_or(QString());
    post.mediaUrls = strictTexts(object, "mediaUrls", "media_urls");
    post.mediaTypes = strictTexts(object, "mediaTypes", "media_types");
    post.hashtags = strictTexts(object, "hashtags", nullptr);
    post.mentions = strictTexts(object, "mentions", nullptr);
    post.visibility = postvisibility::fromJson(text("visibility").value_or(u"PUBLIC"_s));
    post.likesCount = integer("likesCount", "likes_count");
    post.commentsCount = integer("commentsCount", "comments_count");
    post.sharesCount = integer("sharesCount", "shares_count");
    post.viewsCount = integer("viewsCount", "views_count");
    post.location = text("location");
    post.isPinned = flag("isPinned", "is_pinned");
    post.isEdited = flag("isEdited", "is_edited");
    post.isLiked = flag("isLiked", "is_liked");
    post.editedAt = timeOf(memberOrAlias(object, "editedAt", "edited_at"));
    // A present but unreadable "createdAt" is not retried with "created_at": it is the current time.
    post.createdAt = timeOf(memberOrAlias(object, "createdAt", "created_at")).value_or(now);
    post.updatedAt = timeOf(memberOrAlias(object, "updatedAt", "updated_at")).value_or(now);
    if (const json* author = platform::json::findMember(object, "author"); author && author->is_object()) {
        post.author = PostAuthorDto::fromJson(*author);
    } else {
        const json* authorId = memberOrAlias(object, "author_id", nullptr);
        post.author.id = authorId ? textForm(*authorId) : QString();
        post.author.matrixId = post.author.id;
        const json* authorName = memberOrAlias(object, "author_name", nullptr);
        post.author.displayName = authorName ? textForm(*authorName) : u"User"_s;
        if (const json* avatar = memberOrAlias(object, "author_avatar", nullptr))
            post.author.avatarUrl = textForm(*avatar);
        post.author.isVerified = true;
    }
    post.userReaction = text("userReaction", "user_reaction");
    post.aiSummary = text("aiSummary", "ai_summary");
    return post;
}

PostDto PostDto::copyWith(const Changes& changes) const
{
    PostDto copy = *this;
    if (changes.author)
        copy.author = *changes.author;
    if (changes.commentsCount)
        copy.commentsCount = *changes.commentsCount;
    if (changes.content)
        copy.content = *changes.content;
    if (changes.editedAt)
        copy.editedAt = changes.editedAt;
    if (changes.eventData)
        copy.eventData = changes.eventData;
    if (changes.fileAttachments)
        copy.fileAttachments = *changes.fileAttachments;
    if (changes.hashtags)
        copy.hashtags = *changes.hashtags;
    if (changes.isEdited)
        copy.isEdited = *changes.isEdited;
    if (changes.isLiked)
        copy.isLiked = *changes.isLiked;
    if (changes.likesCount)
        copy.likesCount = *changes.likesCount;
    if (changes.mediaTypes)
        copy.mediaTypes = *changes.mediaTypes;
    if (changes.mediaUrls)
        copy.mediaUrls = *changes.mediaUrls;
    if (changes.pollData)
        copy.pollData = changes.pollData;
    if (changes.sharesCount)
        copy.sharesCount = *changes.sharesCount;
    if (changes.updatedAt)
        copy.updatedAt = *changes.updatedAt;
    if (changes.userReaction)
        copy.userReaction = changes.userReaction;
    if (changes.clearUserReaction)
        copy.userReaction.reset();
    return copy;
}

// --- The smaller records --------------------------------------------------------------------------------------

SocialNotificationItem SocialNotificationItem::copyWith(bool read) const
{
    SocialNotificationItem copy = *this;
    copy.isRead = read;
    return copy;
}

ordered_json FriendDto::toJson() const
{
    ordered_json out = ordered_json::object();
    out["id"] = utf8(id);
    out["userId"] = utf8(userId);
    out["friendId"] = utf8(friendId);
    out["matrixId"] = utf8(matrixId);
    out["displayName"] = utf8(displayName);
    out["avatarUrl"] = textOrNull(avatarUrl);
    out["createdAt"] = utf8(createdAt.toIso8601String());
    return out;
}

ordered_json FriendRequestDto::toJson() const
{
    ordered_json out = ordered_json::object();
    out["id"] = utf8(id);
    out["senderId"] = utf8(senderId);
    out["receiverId"] = utf8(receiverId);
    out["status"] = utf8(status);
    out["message"] = utf8(message);
    out["createdAt"] = utf8(createdAt.toIso8601String());
    out["updatedAt"] = utf8(updatedAt.toIso8601String());
    return out;
}

} // namespace zv
