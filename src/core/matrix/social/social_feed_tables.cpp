#include "core/matrix/social/social_feed_tables.h"

#include "core/matrix/social/social_event_formats.h"
#include "core/vanu/record_json.h"

using namespace Qt::StringLiterals;
using nlohmann::json;

namespace zv::socialfeed {

namespace {

bool maySend(const FeedRoom& room, const FeedEvent& event, const char* type)
{
    return room.maySend && room.maySend(event.sender, QString::fromLatin1(type));
}

// A kind the event claims by its type or by its nested map: believed for its own unencrypted type, otherwise
// only from a sender who may send that type.
bool trustedKind(const FeedRoom& room, const FeedEvent& event, const char* type)
{
    if (event.type == QLatin1StringView(type) && !event.wasEncrypted)
        return true;
    return maySend(room, event, type);
}

} // namespace

MicroDateTime FeedEvent::time() const
{
    return MicroDateTime::fromMicrosecondsSinceEpoch(originServerTs * 1000);
}

bool isTrustedPost(const FeedRoom& room, const FeedEvent& event)
{
    return socialformats::isPostEvent(event.type, event.content)
        && trustedKind(room, event, socialformats::kPostEventType);
}

bool isTrustedStory(const FeedRoom& room, const FeedEvent& event)
{
    return socialformats::isStoryEvent(event.type, event.content)
        && trustedKind(room, event, socialformats::kStoryEventType);
}

bool isTrustedComment(const FeedRoom& room, const FeedEvent& event)
{
    return socialformats::isCommentEvent(event.type, event.content) && isTrustedOther(room, event);
}

bool isTrustedOther(const FeedRoom& room, const FeedEvent& event)
{
    return !event.wasEncrypted || (room.maySend && room.maySend(event.sender, event.type));
}

bool isEdit(const json& content)
{
    const json* relation = objectMember(content, "m.relates_to");
    return relation && textValue(*relation, "rel_type") == u"m.replace"_s;
}

bool isLegacyCompanyFeed(const FeedRoom& room, const QString& legacyFeedRoomId)
{
    return (!legacyFeedRoomId.isEmpty() && room.roomId == legacyFeedRoomId)
        || room.canonicalAlias.toLower().contains(u"vanu_social_feed"_s);
}

PostVisibility postVisibilityIn(const FeedRoom& room, const json& postData)
{
    const auto visibility = textValue(postData, "visibility");
    if (room.partition == u"friends"_s && (!visibility || visibility->isEmpty()))
        return PostVisibility::CLOSE_FRIENDS;
    return postvisibility::fromPureMatrix(visibility);
}

PostGroup postGroupIn(const FeedRoom& room, const json& postData, const QString& legacyFeedRoomId)
{
    PostGroup group;
    auto named = textValue(postData, "group_id");
    if (!named)
        named = textValue(postData, "groupId");
    if (named && !named->isEmpty() && *named != legacyFeedRoomId)
        group.id = named;
    else if (!(room.isSocialRoom || isLegacyCompanyFeed(room, legacyFeedRoomId)) || room.isPageRoom)
        group.id = room.roomId;
    auto name = textValue(postData, "group_name");
    if (!name || name->isEmpty())
        name = textValue(postData, "groupName");
    if (name && !name->isEmpty())
        group.name = name;
    else if (group.id)
        group.name = room.displayName;
    return group;
}

void recordEventSenders(const FeedRoom& room, FeedPassTables& pass)
{
    for (const FeedEvent& event : room.events) {
        if (event.eventId.startsWith(u'$') && !pass.itemSenders.contains(event.eventId))
            pass.itemSenders.insert(event.eventId, event.sender);
    }
}

FeedRoomTables buildRoomTables(const FeedRoom& room, FeedPassTables& pass)
{
    FeedRoomTables tables;
    recordEventSenders(room, pass);
    for (const FeedEvent& event : room.events) {
        if (!event.eventId.startsWith(u'$'))
            continue;
        tables.events.push_back(&event);
        tables.eventsById.insert(event.eventId, &event);
    }
    for (const FeedEvent* event : tables.events) {
        if (event->redacted)
            continue;
        if (isTrustedPost(room, *event)) {
            QString origin = event->eventId;
            const auto claimed = nonEmptyMergedText(event->content, socialformats::kPostKey, "origin_post_id");
            if (claimed && acceptOrigin(pass, *claimed, event->sender))
                origin = *claimed;
            tables.originMap.insert(event->eventId, origin);
            tables.postIds.insert(event->eventId);
            tables.postIds.insert(origin);
        } else if (isTrustedComment(room, *event)) {
            tables.commentIds.insert(event->eventId);
        }
    }
    return tables;
}

bool acceptOrigin(FeedPassTables& pass, const QString& claimed, const QString& sender)
{
    const auto holder = pass.itemSenders.constFind(claimed);
    if (holder != pass.itemSenders.cend() && *holder != sender)
        return false;
    pass.itemSenders.insert(claimed, sender);
    return true;
}

void noteRoomDeletions(const FeedRoomTables& tables, FeedPassTables& pass)
{
    const auto hide = [&tables, &pass](const FeedEvent& event) {
        pass.deletionSet.insert(event.eventId);
        const auto origin = tables.originMap.constFind(event.eventId);
        if (origin != tables.originMap.cend())
            pass.deletionSet.insert(*origin);
        const std::pair<const char*, const char*> claims[] = {
            {"origin_comment_id", socialformats::kCommentKey}, {"origin_story_id", socialformats::kStoryKey}};
        for (const auto& [key, nestedKey] : claims) {
            const auto claimed = nonEmptyMergedText(event.content, nestedKey, key);
            if (claimed && acceptOrigin(pass, *claimed, event.sender))
                pass.deletionSet.insert(*claimed);
        }
    };
    for (const FeedEvent* event : tables.events) {
        if (event->redacted) {
            hide(*event);
            continue;
        }
        if (event->type != u"m.room.redaction"_s)
            continue;
        QString target = event->redacts;
        if (target.isEmpty())
            target = textValue(event->content, "redacts").value_or(QString());
        if (const FeedEvent* redacted = tables.event(target))
            hide(*redacted);
    }
}

std::optional<QString> textValue(const json& object, const char* key)
{
    if (!object.is_object())
        return std::nullopt;
    const auto found = object.find(key);
    if (found == object.end())
        return std::nullopt;
    if (found->is_string() || found->is_number() || found->is_boolean())
        return vanujson::textForm(*found);
    return std::nullopt;
}

std::optional<QString> nonEmptyText(const json& object, const char* key)
{
    auto text = textValue(object, key);
    if (!text)
        return std::nullopt;
    *text = text->trimmed();
    if (text->isEmpty())
        return std::nullopt;
    return text;
}

std::optional<QString> nonEmptyMergedText(const json& content, const char* nestedKey, const char* key)
{
    if (const json* nested = objectMember(content, nestedKey); nested && nested->contains(key))
        return nonEmptyText(*nested, key);
    return nonEmptyText(content, key);
}

const json* objectMember(const json& object, const char* key)
{
    if (!object.is_object())
        return nullptr;
    const auto found = object.find(key);
    if (found == object.end() || !found->is_object())
        return nullptr;
    return &*found;
}

QStringList textList(const json& object, const char* key)
{
    QStringList out;
    if (!object.is_object())
        return out;
    const auto found = object.find(key);
    if (found == object.end() || !found->is_array())
        return out;
    for (const json& item : *found) {
        if (item.is_string())
            out.append(QString::fromStdString(item.get<std::string>()));
    }
    return out;
}

std::optional<std::vector<MediaItem>> mediaItems(const json& data,
    const std::function<std::optional<QString>(const QString&)>& toHttp)
{
    if (!data.is_object())
        return std::nullopt;
    const auto urls = data.find("media_urls");
    if (urls == data.end() || !urls->is_array())
        return std::nullopt;
    const QStringList types = textList(data, "media_types");
    std::vector<MediaItem> items;
    for (std::size_t i = 0; i < urls->size(); ++i) {
        const json& item = (*urls)[i];
        const QString text = item.is_string() || item.is_number() ? vanujson::textForm(item) : QString();
        if (text.isEmpty())
            continue;
        MediaItem media;
        media.url = toHttp ? toHttp(text).value_or(text) : text;
        if (i < std::size_t(types.size()))
            media.typeHint = types[int(i)];
        items.push_back(std::move(media));
    }
    return items;
}

} // namespace zv::socialfeed
