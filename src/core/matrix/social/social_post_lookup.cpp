#include "core/matrix/social/social_post_lookup.h"

#include "core/matrix/social/social_event_formats.h"
#include "core/matrix/social/stored_posts.h"
#include "core/utils/display_name_sanitizer.h"
#include "core/vanu/record_json.h"

#include <QSet>

using namespace Qt::StringLiterals;
using nlohmann::json;

namespace zv::socialfeed {

namespace {

const json* firstMember(const json& data, const char* key, const char* alias)
{
    for (const char* name : {key, alias}) {
        if (data.is_object() && data.contains(name) && !data[name].is_null())
            return &data[name];
    }
    return nullptr;
}

} // namespace

PostDto buildLookedUpPost(const FeedRoom& room, const FeedEvent& event, const LookupNames& names,
    const QString& legacyFeedRoomId)
{
    const json data = socialformats::extractPostData(event.content);
    const auto toHttp = [&names](const QString& url) -> std::optional<QString> {
        if (!names.mxcToHttp)
            return std::nullopt;
        return names.mxcToHttp(url);
    };
    PostDto post;
    post.id = nonEmptyText(data, "origin_post_id").value_or(event.eventId);
    post.roomId = nonEmptyText(data, "origin_room_id").value_or(room.roomId);

    QSet<QString> fileUrls;
    if (const json* files = firstMember(data, "file_attachments", "fileAttachments"); files && files->is_array()) {
        for (const json& item : *files) {
            if (!item.is_object())
                continue;
            try {
                SocialFileAttachment file = SocialFileAttachment::fromJson(item);
                const QString url = toHttp(file.url).value_or(file.url);
                if (url.isEmpty() || fileUrls.contains(url))
                    continue;
                fileUrls.insert(url);
                post.fileAttachments.push_back(file.copyWith(url));
            } catch (const std::exception&) {
                // A file whose fields are of the wrong kind is left out.
            }
        }
    }
    if (const auto media = mediaItems(data, toHttp)) {
        for (const MediaItem& item : *media) {
            if (fileUrls.contains(item.url) || isDocumentMediaUrl(item.url, item.typeHint))
                continue;
            post.mediaUrls.append(item.url);
            post.mediaTypes.append(isVideoMediaUrl(item.url, item.typeHint) ? u"video"_s : u"image"_s);
        }
    }
    auto content = textValue(data, "content");
    if (!content)
        content = textValue(data, "body");
    post.content = content.value_or(event.plainBody);

    post.visibility = postVisibilityIn(room, data);
    post.pollData = readRecord<SocialPollData>(data, "poll", "pollData");
    post.eventData = readRecord<SocialEventData>(data, "event_info", "eventData");

    const PostGroup group = postGroupIn(room, data, legacyFeedRoomId);
    post.groupId = group.id;
    post.groupName = group.name;

    const auto authorName = nonEmptyText(data, "author_name");
    if (authorName && !DisplayNameSanitizer::isRawOrInvalid(authorName))
        post.author.displayName = authorName;
    else if (names.resolveUserDisplayName)
        post.author.displayName = names.resolveUserDisplayName(event.sender);
    if (const auto avatar = nonEmptyText(data, "author_avatar"))
        post.author.avatarUrl = toHttp(*avatar).value_or(*avatar);
    else if (names.cachedAvatarUrl)
        post.author.avatarUrl = names.cachedAvatarUrl(event.sender);
    post.author.id = event.sender;
    post.author.matrixId = event.sender;
    post.author.isVerified = true;

    const auto present = [&data](const char* key) { return data.contains(key) && !data[key].is_null(); };
    post.hashtags = present("hashtags") ? textList(data, "hashtags") : textList(data, "tags");
    post.mentions = textList(data, "mentions");
    post.location = textValue(data, "location");
    post.viewsCount = 1;
    post.createdAt = event.time();
    post.updatedAt = event.time();
    return post;
}

} // namespace zv::socialfeed
