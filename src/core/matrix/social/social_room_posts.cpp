#include "core/matrix/social/social_room_posts.h"

#include "core/matrix/social/social_event_formats.h"
#include "core/matrix/social/social_feed_notifications.h"
#include "core/matrix/social/stored_posts.h"
#include "core/vanu/record_json.h"

#include <QSet>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <cstdlib>

using namespace Qt::StringLiterals;
using nlohmann::json;

namespace zv::socialfeed {

namespace {

constexpr qint64 kMicrosPerSecond = 1'000'000;

qint64 wholeSecondsApart(const MicroDateTime& a, const MicroDateTime& b)
{
    return std::llabs((a - b).count()) / kMicrosPerSecond;
}

MicroDateTime fromMillis(qint64 millis)
{
    return MicroDateTime::fromMicrosecondsSinceEpoch(millis * 1000);
}

// An id the event carries for its first copy, accepted only when no other sender holds it.
QString itemId(const json& data, const char* originKey, const FeedEvent& event, FeedPassTables& pass)
{
    const auto claimed = nonEmptyText(data, originKey);
    if (claimed && acceptOrigin(pass, *claimed, event.sender))
        return *claimed;
    return event.eventId;
}

const json* firstList(std::initializer_list<std::pair<const json*, const char*>> sources)
{
    for (const auto& [object, key] : sources) {
        if (!object || !object->is_object())
            continue;
        const auto found = object->find(key);
        if (found != object->end() && !found->is_null())
            return found->is_array() ? &*found : nullptr;
    }
    return nullptr;
}

// "hashtags" (else "tags") or "mentions": a present key that is no list reads as empty.
QStringList listOrAlias(const json& data, const char* key, const char* alias)
{
    const auto present = [&data](const char* name) {
        return name && data.contains(name) && !data[name].is_null();
    };
    if (present(key))
        return textList(data, key);
    if (present(alias))
        return textList(data, alias);
    return {};
}

class PostFiles
{
public:
    explicit PostFiles(const AuthorResolver& authors) : authors_(authors) {}

    void add(const SocialFileAttachment& file)
    {
        if (file.url.isEmpty())
            return;
        const QString key = authors_.toHttp(file.url).value_or(file.url);
        if (seen_.contains(key))
            return;
        seen_.insert(key);
        files_.push_back(file.copyWith(key));
    }
    void addFrom(const json& item)
    {
        try {
            add(SocialFileAttachment::fromJson(item));
        } catch (const std::exception&) {
            // A file whose fields are of the wrong kind is left out.
        }
    }
    bool seen(const QString& url) const { return seen_.contains(url); }
    std::vector<SocialFileAttachment> take() { return std::move(files_); }

private:
    const AuthorResolver& authors_;
    QSet<QString> seen_;
    std::vector<SocialFileAttachment> files_;
};

void readStory(const FeedRoom& room, const FeedEvent& event, FeedPassTables& pass, AuthorResolver& authors)
{
    const json data = socialformats::extractStoryData(event.content);
    const QString id = itemId(data, "origin_story_id", event, pass);
    if (pass.deletionSet.contains(id) || pass.deletionSet.contains(event.eventId))
        return;
    const MicroDateTime sentAt = event.time();
    if (pass.now.microsecondsSinceEpoch() >= storyExpiry(data, sentAt).microsecondsSinceEpoch())
        return;
    StoryItem story;
    story.id = id;
    story.authorId = event.sender;
    story.authorName = authors.resolveAuthorName(room.roomId, event.sender, textValue(data, "author_name"));
    story.authorAvatar = authors.resolveAuthorAvatar(room.roomId, event.sender, textValue(data, "author_avatar"));
    auto media = textValue(data, "url");
    if (!media)
        media = textValue(data, "media_url");
    if (media)
        story.mediaUrl = authors.toHttp(*media).value_or(*media);
    story.caption = textValue(data, "caption");
    story.createdAt = sentAt;
    story.isMe = event.sender == pass.viewerId;
    const bool held = std::any_of(pass.stories.begin(), pass.stories.end(), [&](const StoryItem& other) {
        return other.id == id || other.id == event.eventId
            || (other.authorId == story.authorId && other.mediaUrl.value_or(QString()) == story.mediaUrl.value_or(QString())
                && other.caption.value_or(QString()) == story.caption.value_or(QString())
                && wholeSecondsApart(other.createdAt, sentAt) <= 60);
    });
    if (!held)
        pass.stories.push_back(std::move(story));
}

template<typename V>
const V* underIdOrEvent(const QHash<QString, V>& table, const QString& id, const QString& eventId)
{
    auto found = table.constFind(id);
    if (found == table.cend())
        found = table.constFind(eventId);
    return found == table.cend() ? nullptr : &*found;
}

void readMedia(const json& data, PostFiles& files, PostDto& post, const AuthorResolver& authors)
{
    const auto media = mediaItems(data, [&authors](const QString& url) { return authors.toHttp(url); });
    if (media) {
        for (const MediaItem& item : *media) {
            const QString& url = item.url;
            const std::optional<QString>& hint = item.typeHint;
            if (!files.seen(url) && !isDocumentMediaUrl(url, hint)) {
                post.mediaUrls.append(url);
                post.mediaTypes.append(isVideoMediaUrl(url, hint) ? u"video"_s : u"image"_s);
            } else if (!files.seen(url)) {
                SocialFileAttachment file;
                file.url = url;
                const QString segment = QUrl(url).fileName();
                file.name = segment.isEmpty() ? u"Tệp đính kèm"_s : segment;
                file.mimeType = hint;
                files.add(file);
            }
        }
    } else if (const json* attachments = firstList({{&data, "attachments"}})) {
        for (const json& item : *attachments) {
            if (!item.is_object())
                continue;
            const QString type = textValue(item, "type").value_or(QString());
            const QString raw = textValue(item, "url").value_or(QString());
            if (type == u"m.file"_s || raw.isEmpty())
                continue;
            const QString url = authors.toHttp(raw).value_or(raw);
            if (files.seen(url))
                continue;
            post.mediaUrls.append(url);
            post.mediaTypes.append(type == u"m.video"_s ? u"video"_s : u"image"_s);
        }
    }
    while (post.mediaTypes.size() < post.mediaUrls.size()) {
        const QString& url = post.mediaUrls[post.mediaTypes.size()];
        post.mediaTypes.append(isVideoMediaUrl(url) ? u"video"_s : u"image"_s);
    }
}

void noteAuthorProfile(const json& data, const QString& sender, FeedPassTables& pass)
{
    const auto bio = nonEmptyText(data, "author_bio");
    const auto cover = nonEmptyText(data, "author_cover_url");
    if (!bio && !cover)
        return;
    json& entry = pass.authorProfiles[sender];
    if (!entry.is_object())
        entry = json::object();
    if (bio && !nonEmptyText(entry, "bio"))
        entry["bio"] = bio->toStdString();
    if (cover && !nonEmptyText(entry, "cover_url"))
        entry["cover_url"] = cover->toStdString();
}

// Whether a later copy of a held post replaces it.
bool replaces(const PostDto& held, const PostDto& next)
{
    return (!held.id.startsWith(u'$') && next.id.startsWith(u'$')) || (!held.author.avatarUrl && next.author.avatarUrl)
        || held.likesCount < next.likesCount || held.commentsCount < next.commentsCount;
}

void indexPost(FeedPassTables& pass, std::size_t at)
{
    const PostDto& post = pass.posts[at];
    if (!pass.postAt.contains(post.id) || pass.postAt.value(post.id) > at)
        pass.postAt.insert(post.id, at);
    std::vector<std::size_t>& mine = pass.postsByAuthor[post.author.matrixId];
    mine.insert(std::lower_bound(mine.begin(), mine.end(), at), at);
}

void unindexPost(FeedPassTables& pass, std::size_t at)
{
    const PostDto& post = pass.posts[at];
    if (const auto byId = pass.postAt.constFind(post.id); byId != pass.postAt.cend() && *byId == at)
        pass.postAt.remove(post.id);
    std::vector<std::size_t>& mine = pass.postsByAuthor[post.author.matrixId];
    mine.erase(std::remove(mine.begin(), mine.end(), at), mine.end());
}

// Brings the tables up to the posts listed so far (also those others added to the list).
void indexPosts(FeedPassTables& pass)
{
    for (; pass.indexedPosts < pass.posts.size(); ++pass.indexedPosts)
        indexPost(pass, pass.indexedPosts);
}

void readPost(const FeedRoom& room, const FeedEvent& event, FeedPassTables& pass, const FeedRoomTables& tables,
    AuthorResolver& authors)
{
    json data = socialformats::extractPostData(event.content);
    const QString id = tables.origin(event.eventId);
    if (pass.deletionSet.contains(id) || pass.deletionSet.contains(event.eventId))
        return;
    PostDto post;
    post.id = id;
    post.roomId = nonEmptyText(data, "origin_room_id").value_or(room.roomId);
    const PostEdit* edit = underIdOrEvent(tables.postEdits, id, event.eventId);
    if (edit && edit->payload.is_object()) {
        for (const auto& [key, value] : edit->payload.items())
            data[key] = value;
    }
    post.author.id = event.sender;
    post.author.matrixId = event.sender;
    post.author.displayName = authors.resolveAuthorName(room.roomId, event.sender, textValue(data, "author_name"));
    post.author.avatarUrl = authors.resolveAuthorAvatar(room.roomId, event.sender, textValue(data, "author_avatar"));
    post.author.isVerified = true;
    noteAuthorProfile(data, event.sender, pass);

    PostFiles files(authors);
    if (const json* list = firstList({{&data, "file_attachments"}, {&data, "fileAttachments"},
            {&event.content, "file_attachments"}})) {
        for (const json& item : *list) {
            if (item.is_object())
                files.addFrom(item);
        }
    }
    if (const json* list = firstList({{&data, "attachments"}})) {
        for (const json& item : *list) {
            if (item.is_object() && textValue(item, "type") == u"m.file"_s)
                files.addFrom(item);
        }
    }
    readMedia(data, files, post, authors);
    post.fileAttachments = files.take();

    post.hashtags = listOrAlias(data, "hashtags", "tags");
    post.mentions = listOrAlias(data, "mentions", nullptr);
    post.location = textValue(data, "location");

    post.visibility = postVisibilityIn(room, data);

    post.pollData = readRecord<SocialPollData>(data, "poll", "pollData");
    if (post.pollData) {
        if (const auto* votes = underIdOrEvent(pass.pollVotes, id, event.eventId); votes && !votes->isEmpty()) {
            QMap<int, QStringList> merged = post.pollData->votesByOption;
            for (auto option = votes->cbegin(); option != votes->cend(); ++option) {
                QStringList& voters = merged[option.key()];
                for (const QString& voter : option.value()) {
                    if (!voters.contains(voter))
                        voters.append(voter);
                }
            }
            post.pollData = post.pollData->copyWith(std::move(merged));
        }
    }
    post.eventData = readRecord<SocialEventData>(data, "event_info", "eventData");
    if (post.eventData) {
        if (const auto* replies = underIdOrEvent(pass.eventReplies, id, event.eventId)) {
            QStringList going = post.eventData->goingUserIds;
            for (const QString& user : replies->going) {
                if (!going.contains(user))
                    going.append(user);
            }
            QStringList interested;
            for (const QString& user : post.eventData->interestedUserIds + replies->interested) {
                if (!interested.contains(user) && !going.contains(user))
                    interested.append(user);
            }
            post.eventData = post.eventData->copyWith(std::move(going), std::move(interested));
        }
    }

    if (const auto* tallies = underIdOrEvent(pass.reactionTallies, id, event.eventId)) {
        for (const qint64 count : *tallies)
            post.likesCount += count;
    }
    if (const auto* byUser = underIdOrEvent(pass.reactionsByUser, id, event.eventId))
        pass.postReactors.insert(id, *byUser);
    if (const auto* own = underIdOrEvent(pass.ownReactions, id, event.eventId)) {
        post.isLiked = true;
        // The reaction's code when the key is one of the seven, else the key as it was sent.
        const auto known = reactiontype::tryResolve(*own);
        post.userReaction = known ? reactiontype::code(*known) : *own;
    }
    post.commentsCount = qint64(pass.commentsByPost.value(id).size());
    auto content = textValue(data, "content");
    if (!content)
        content = textValue(data, "body");
    post.content = content.value_or(event.plainBody);

    const PostGroup group = postGroupIn(room, data, pass.legacyFeedRoomId);
    post.groupId = group.id;
    post.groupName = group.name;

    post.createdAt = postCreatedAt(data, event.content, event.time());
    post.sharesCount = 0;
    post.viewsCount = 1;
    if (edit) {
        post.isEdited = true;
        post.editedAt = fromMillis(edit->time);
        post.updatedAt = *post.editedAt;
    } else {
        post.updatedAt = post.createdAt;
    }

    // The first listed post of the same id, or of the same author, text and group within 30 s.
    indexPosts(pass);
    const QString content_ = post.content.trimmed();
    std::optional<std::size_t> held;
    if (const auto byId = pass.postAt.constFind(post.id); byId != pass.postAt.cend())
        held = *byId;
    if (const auto mine = pass.postsByAuthor.constFind(post.author.matrixId); mine != pass.postsByAuthor.cend()) {
        for (const std::size_t at : *mine) {
            if (held && at >= *held)
                break;
            const PostDto& other = pass.posts[at];
            if (other.content.trimmed() == content_
                && other.groupId.value_or(QString()) == post.groupId.value_or(QString())
                && wholeSecondsApart(other.createdAt, post.createdAt) <= 30) {
                held = at;
                break;
            }
        }
    }
    if (!held) {
        pass.posts.push_back(post);
    } else if (replaces(pass.posts[*held], post)) {
        unindexPost(pass, *held);
        pass.posts[*held] = post;
        indexPost(pass, *held);
    }
    applyPostRule(pass, post, event);
}

} // namespace

MicroDateTime storyExpiry(const json& storyData, const MicroDateTime& sentAt)
{
    const MicroDateTime fallback = sentAt + std::chrono::seconds(socialformats::kStoryLifetimeSeconds);
    const auto found = storyData.is_object() ? storyData.find("expires_at") : storyData.end();
    if (!storyData.is_object() || found == storyData.end())
        return fallback;
    if (found->is_number_integer())
        return fromMillis(found->get<qint64>());
    if (found->is_string()) {
        if (const auto parsed = MicroDateTime::fromIso8601String(QString::fromStdString(found->get<std::string>())))
            return *parsed;
    }
    return fallback;
}

MicroDateTime postCreatedAt(const json& postData, const json& rawContent, const MicroDateTime& sentAt)
{
    const json* value = nullptr;
    for (const json* source : {&postData, &rawContent}) {
        if (source->is_object() && source->contains("created_at")) {
            value = &(*source)["created_at"];
            break;
        }
    }
    if (!value)
        return sentAt;
    if (value->is_number_integer()) {
        const qint64 millis = value->get<qint64>();
        return millis > 0 ? fromMillis(millis) : sentAt;
    }
    if (value->is_string()) {
        const QString text = QString::fromStdString(value->get<std::string>()).trimmed();
        if (text.isEmpty())
            return sentAt;
        bool isNumber = false;
        const qint64 millis = text.toLongLong(&isNumber);
        if (isNumber)
            return millis > 0 ? fromMillis(millis) : sentAt;
        if (const auto parsed = MicroDateTime::fromIso8601String(text))
            return *parsed;
    }
    return sentAt;
}

void readRoomPostsAndStories(const FeedRoom& room, const FeedRoomTables& tables, FeedPassTables& pass,
    AuthorResolver& authors)
{
    for (const FeedEvent* event : tables.events) {
        if (event->redacted || isEdit(event->content))
            continue;
        if (isTrustedStory(room, *event))
            readStory(room, *event, pass, authors);
        else if (isTrustedPost(room, *event))
            readPost(room, *event, pass, tables, authors);
    }
}

} // namespace zv::socialfeed
