#pragma once

#include "core/time/micro_date_time.h"
#include "core/vanu/feed_records.h"
#include "core/vanu/social_records.h"

#include <nlohmann/json.hpp>

#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <exception>
#include <map>
#include <optional>
#include <vector>

// What one feed pass reads of a room and the working tables it fills while it walks the rooms' events. The
// events are plain copies of what the client library holds, so the walks read no room themselves and run the
// same over a real room and over a table of cases.
//
// Which events the walks believe: the server checks a sender's power only for the type it sees. An event is a
// post (story) when its unencrypted type is the post (story) type; a post (story) map carried by another type,
// or any post or story that travelled encrypted, counts only when its sender may send the post (story) type in
// the room now. An encrypted comment, reaction or edit counts only when its sender may send its decrypted type.
// An edit counts only from the sender of what it edits, and a copy's origin id joins it to another item only
// when both have the same sender.
namespace zv::socialfeed {

// One timeline event as the pass reads it.
struct FeedEvent
{
    QString eventId;
    // The decrypted type for an event that travelled encrypted.
    QString type;
    QString sender;
    nlohmann::json content = nlohmann::json::object();
    // Milliseconds since the epoch.
    qint64 originServerTs = 0;
    bool redacted = false;
    // The event's plain body text ("body" of a message, without reply fallbacks).
    QString plainBody;
    bool wasEncrypted = false;
    // What an m.room.redaction removes.
    QString redacts;

    MicroDateTime time() const;
};

// One room as the pass reads it.
struct FeedRoom
{
    QString roomId;
    // The room's display name as the user sees it.
    QString displayName;
    QString canonicalAlias;
    bool isSocialRoom = false;
    bool isPageRoom = false;
    // The "partition" of the room's app.social.partition state.
    std::optional<QString> partition;
    // Whether the user may send an event of the type now (the room's current power levels); nobody may when
    // unset.
    std::function<bool(const QString& userId, const QString& type)> maySend;
    // The timeline, newest first.
    std::vector<FeedEvent> events;
};

// The classification of one event as the walks believe it (see the namespace comment).
bool isTrustedPost(const FeedRoom& room, const FeedEvent& event);
bool isTrustedStory(const FeedRoom& room, const FeedEvent& event);
bool isTrustedComment(const FeedRoom& room, const FeedEvent& event);
// An encrypted event of another kind (reaction, edit) counts only when its sender may send its type.
bool isTrustedOther(const FeedRoom& room, const FeedEvent& event);
// Whether the content carries an m.replace relation.
bool isEdit(const nlohmann::json& content);

// The legacy company feed: its configured id, or a canonical alias holding "vanu_social_feed".
bool isLegacyCompanyFeed(const FeedRoom& room, const QString& legacyFeedRoomId);

// Who may see a post of the room: a friends wall's post without a visibility is for close friends.
PostVisibility postVisibilityIn(const FeedRoom& room, const nlohmann::json& postData);
// The group a post of the room belongs to: the one it names (not the company feed), else a page or a group
// chat it is in; none on a wall or in the company feed. Named by the post, else after the room.
struct PostGroup
{
    std::optional<QString> id;
    std::optional<QString> name;
};
PostGroup postGroupIn(const FeedRoom& room, const nlohmann::json& postData, const QString& legacyFeedRoomId);

struct EventReplies
{
    QStringList going;
    QStringList interested;
};

// A like of the viewer's profile as the pass last saw it from one liker.
struct ProfileLikeSeen
{
    nlohmann::json payload;
    bool liked = true;
    QString roomId;
    MicroDateTime time;
};

// The tables of one pass, created at its start.
struct FeedPassTables
{
    QString viewerId;
    MicroDateTime now;
    // The viewer's own display name (the cached own profile), trimmed; empty when none.
    QString viewerName;
    QString legacyFeedRoomId;

    // Ids that must not appear; it only grows during the pass.
    QSet<QString> deletionSet;
    // Target id -> (key -> count).
    QHash<QString, QMap<QString, qint64>> reactionTallies;
    // Target id -> (user id -> key): one key per user and target, the newest.
    QHash<QString, QMap<QString, QString>> reactionsByUser;
    QHash<QString, QString> ownReactions;
    // Target id -> (option index -> voters, no repeats).
    QHash<QString, QMap<int, QStringList>> pollVotes;
    QHash<QString, EventReplies> eventReplies;
    // Liker id -> the newest like.
    std::map<QString, ProfileLikeSeen> profileLikes;
    // Event ids and accepted origin ids -> sender, across the rooms of the pass.
    QHash<QString, QString> itemSenders;

    QHash<QString, std::vector<PostComment>> commentsByPost;
    std::vector<PostDto> posts;
    std::vector<StoryItem> stories;
    std::vector<SocialNotificationItem> notifications;
    // Post id -> (user id -> key), for the reactors list of each post.
    QHash<QString, QMap<QString, QString>> postReactors;
    // Author bios and covers that posts carried, by user id.
    std::map<QString, nlohmann::json> authorProfiles;
    // Where the posts stand in `posts`, by id and by author (ascending), for the walk's test of a post already
    // listed; `indexedPosts` of them are in these tables (the walk indexes any added by others first).
    QHash<QString, std::size_t> postAt;
    QHash<QString, std::vector<std::size_t>> postsByAuthor;
    std::size_t indexedPosts = 0;
};

struct PostEdit
{
    qint64 time = 0;
    nlohmann::json payload;
};

struct CommentEdit
{
    QString text;
    qint64 time = 0;
};

// The tables of one room, rebuilt for each room.
struct FeedRoomTables
{
    // The events with a server id, newest first (pointers into the room's events).
    std::vector<const FeedEvent*> events;
    QHash<QString, const FeedEvent*> eventsById;
    // Post event id -> the post's origin id.
    QHash<QString, QString> originMap;
    // Event ids and origin ids of the believed, unredacted posts.
    QSet<QString> postIds;
    // Event ids of the believed, unredacted comments.
    QSet<QString> commentIds;
    // Comment event id -> the id of its post.
    QHash<QString, QString> commentRoots;
    QHash<QString, PostEdit> postEdits;
    QHash<QString, CommentEdit> commentEdits;

    const FeedEvent* event(const QString& id) const { return eventsById.value(id, nullptr); }
    QString origin(const QString& id) const { return originMap.value(id, id); }
};

// The first room tables: events, events by id, origin map (the origin id accepted only when no other sender
// holds it in the pass; accepted ones are recorded), post ids and comment ids. Every event id of the room is
// recorded with its sender first, so a copy cannot take the id of an event of the same room.
FeedRoomTables buildRoomTables(const FeedRoom& room, FeedPassTables& pass);
// Whether the copy's claimed origin id joins it to the item of that id: only when no other sender holds the id
// in the pass. An accepted claim is recorded.
bool acceptOrigin(FeedPassTables& pass, const QString& claimed, const QString& sender);

// Adds what the room deleted to the deletion set: its redacted events and the targets of its redactions, each
// only when the room holds it, with the origin id it carries (copies of it by the same sender share that id).
// A redaction naming an event of another room hides nothing. Run for every room before any room is walked, so
// a copy read earlier is not listed.
void noteRoomDeletions(const FeedRoomTables& tables, FeedPassTables& pass);
// Records the senders of a room's events before any room is walked, so a copy in an earlier room cannot take
// an id of a later one.
void recordEventSenders(const FeedRoom& room, FeedPassTables& pass);

// The value as text when it is a text, a number or a boolean; none for anything else.
std::optional<QString> textValue(const nlohmann::json& object, const char* key);
// textValue trimmed, none when empty.
std::optional<QString> nonEmptyText(const nlohmann::json& object, const char* key);
// nonEmptyText of the content with its nested map (`nestedKey`) laid over it, as the extractors of the event
// formats merge them, read without making the merged copy.
std::optional<QString> nonEmptyMergedText(const nlohmann::json& content, const char* nestedKey, const char* key);
// The member when it is an object, else null.
const nlohmann::json* objectMember(const nlohmann::json& object, const char* key);
// The texts of a list; empty for anything that is not a list (elements that are no text are skipped).
QStringList textList(const nlohmann::json& object, const char* key);

// One entry of a post's "media_urls": its download address (the text itself when that converts to nothing) and
// the type "media_types" gives at its position.
struct MediaItem
{
    QString url;
    std::optional<QString> typeHint;
};
// The entries that are texts or numbers and not empty; none when "media_urls" is no list.
std::optional<std::vector<MediaItem>> mediaItems(const nlohmann::json& data,
    const std::function<std::optional<QString>(const QString&)>& toHttp);

// A survey or event record under the key (else its alias) when that is an object; none when it is missing or
// does not read.
template<typename Record>
std::optional<Record> readRecord(const nlohmann::json& data, const char* key, const char* alias)
{
    const nlohmann::json* value = objectMember(data, key);
    if (!value)
        value = objectMember(data, alias);
    if (!value)
        return std::nullopt;
    try {
        return Record::fromJson(*value);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace zv::socialfeed
