#pragma once

#include "core/matrix/social/social_feed_authors.h"
#include "core/matrix/social/social_feed_tables.h"
#include "core/matrix/social/social_relations.h"
#include "core/matrix/social/social_room_posts.h"
#include "core/matrix/social/social_feed_notifications.h"
#include "tests/core/ui_logic/test_printers.h"

#include <nlohmann/json.hpp>

#include <QString>

#include <cctype>
#include <map>
#include <string>
#include <vector>

// Rooms of feed events for the tests of the feed walks: a wall whose owner alone may post, where members may
// comment and react, events written oldest first and read newest first as the client library gives them.
namespace zv::socialfeed::test {

using namespace Qt::StringLiterals;

inline const QString kAnn = u"@ann:example.org"_s;
inline const QString kBob = u"@bob:example.org"_s;
inline const QString kCat = u"@cat:example.org"_s;
// The pass's start, 2026-03-01 12:00 UTC, in milliseconds.
inline constexpr qint64 kNowMs = 1'772'366'400'000;

class RoomBuilder
{
public:
    explicit RoomBuilder(QString roomId = u"!wall:example.org"_s, QString owner = kAnn)
    {
        room_.roomId = std::move(roomId);
        room_.displayName = u"Ann's wall"_s;
        room_.isSocialRoom = true;
        room_.partition = u"public"_s;
        owner_ = std::move(owner);
    }

    // Appends an event `secondsAgo` before the pass's start.
    RoomBuilder& event(const QString& id, const QString& type, const QString& sender, nlohmann::json content,
        qint64 secondsAgo, bool encrypted = false)
    {
        FeedEvent event;
        event.eventId = id;
        event.type = type;
        event.sender = sender;
        event.content = std::move(content);
        event.originServerTs = kNowMs - secondsAgo * 1000;
        event.wasEncrypted = encrypted;
        if (event.content.is_object() && event.content.contains("body") && event.content["body"].is_string())
            event.plainBody = QString::fromStdString(event.content["body"].get<std::string>());
        oldestFirst_.push_back(std::move(event));
        return *this;
    }
    RoomBuilder& post(const QString& id, const QString& sender, nlohmann::json nested, qint64 secondsAgo)
    {
        return event(id, u"app.social.post"_s, sender, {{"msgtype", "m.text"}, {"body", "post"}, {"im.vanu.post", nested}},
            secondsAgo);
    }
    RoomBuilder& comment(const QString& id, const QString& sender, const QString& postId, const QString& text,
        qint64 secondsAgo, nlohmann::json extra = nlohmann::json::object())
    {
        nlohmann::json nested = {{"post_id", postId.toStdString()}, {"content", text.toStdString()}};
        for (const auto& [key, value] : extra.items())
            nested[key] = value;
        return event(id, u"app.social.comment"_s, sender,
            {{"msgtype", "m.text"}, {"body", text.toStdString()}, {"im.vanu.comment", nested},
                {"m.relates_to", {{"rel_type", "m.thread"}, {"event_id", postId.toStdString()}}}},
            secondsAgo);
    }
    RoomBuilder& reaction(const QString& id, const QString& sender, const QString& target, const QString& key,
        qint64 secondsAgo, nlohmann::json extra = nlohmann::json::object())
    {
        nlohmann::json content = {{"m.relates_to",
            {{"rel_type", "m.annotation"}, {"event_id", target.toStdString()}, {"key", key.toStdString()}}}};
        for (const auto& [k, value] : extra.items())
            content[k] = value;
        return event(id, u"m.reaction"_s, sender, std::move(content), secondsAgo);
    }
    RoomBuilder& redaction(const QString& id, const QString& sender, const QString& target, qint64 secondsAgo)
    {
        event(id, u"m.room.redaction"_s, sender, {{"redacts", target.toStdString()}}, secondsAgo);
        oldestFirst_.back().redacts = target;
        return *this;
    }
    RoomBuilder& redacted()
    {
        oldestFirst_.back().redacted = true;
        return *this;
    }
    RoomBuilder& partition(const QString& value)
    {
        room_.partition = value;
        return *this;
    }
    RoomBuilder& groupChat(const QString& name)
    {
        room_.isSocialRoom = false;
        room_.partition.reset();
        room_.displayName = name;
        return *this;
    }

    FeedRoom build() const
    {
        FeedRoom room = room_;
        room.events.assign(oldestFirst_.rbegin(), oldestFirst_.rend());
        const QString owner = owner_;
        room.maySend = [owner](const QString& user, const QString& type) {
            if (user == owner)
                return true;
            return type == u"app.social.comment"_s || type == u"m.reaction"_s || type == u"m.room.encrypted"_s
                || type == u"app.social.profile.like"_s;
        };
        return room;
    }

private:
    FeedRoom room_;
    QString owner_;
    std::vector<FeedEvent> oldestFirst_;
};

// What the resolver reads: names and avatars known by id, member names by id, mxc addresses converted by
// scheme; the fetches it starts are counted by user.
struct People
{
    std::map<QString, QString> cached;
    std::map<QString, QString> members;
    std::map<QString, QString> avatars;
    std::vector<QString> fetched;

    AuthorLookups lookups()
    {
        AuthorLookups out;
        out.cachedDisplayName = [this](const QString& id) -> std::optional<QString> {
            auto it = cached.find(id);
            return it == cached.end() ? std::nullopt : std::optional<QString>(it->second);
        };
        out.cachedAvatarUrl = [this](const QString& id) -> std::optional<QString> {
            auto it = avatars.find(id);
            return it == avatars.end() ? std::nullopt : std::optional<QString>(it->second);
        };
        out.hasCacheEntry = [this](const QString& id) { return cached.count(id) > 0; };
        out.memberDisplayName = [this](const QString&, const QString& id) -> std::optional<QString> {
            auto it = members.find(id);
            return it == members.end() ? std::nullopt : std::optional<QString>(it->second);
        };
        out.memberAvatarUrl = [](const QString&, const QString&) -> std::optional<QString> { return std::nullopt; };
        out.mxcToHttp = [](const QString& url) -> std::optional<QString> {
            if (url.startsWith(u"mxc://"))
                return u"https://hs.example.org/_matrix/media/v3/download/"_s + url.mid(6);
            if (url.startsWith(u"http"))
                return url;
            return std::nullopt;
        };
        out.startProfileFetch = [this](const QString& id) { fetched.push_back(id); };
        return out;
    }
};

// A test name from a row's label: every character that is no letter or digit becomes "_".
struct LabelName
{
    template<typename Info>
    std::string operator()(const Info& info) const
    {
        std::string name = info.param.label;
        for (char& c : name) {
            if (!isalnum(static_cast<unsigned char>(c)))
                c = '_';
        }
        return name;
    }
};

// One pass over the rooms as the feed assembly runs it: every room's senders, then every room's tables and
// deletions, then per room its relations, and posts and stories; then the profile likes and the notifications'
// clean-up.
struct Pass
{
    FeedPassTables tables;
    People people;

    explicit Pass(QString viewer = kAnn)
    {
        tables.viewerId = std::move(viewer);
        tables.now = MicroDateTime::fromMicrosecondsSinceEpoch(kNowMs * 1000);
    }

    void run(const std::vector<FeedRoom>& rooms)
    {
        AuthorResolver authors(people.lookups());
        for (const FeedRoom& room : rooms)
            recordEventSenders(room, tables);
        std::vector<FeedRoomTables> roomTables;
        for (const FeedRoom& room : rooms) {
            roomTables.push_back(buildRoomTables(room, tables));
            noteRoomDeletions(roomTables.back(), tables);
        }
        for (std::size_t i = 0; i < rooms.size(); ++i) {
            for (const FeedEvent* event : roomTables[i].events)
                noteProfileLike(rooms[i], *event, tables);
            relateRoom(rooms[i], roomTables[i], tables, authors);
            readRoomPostsAndStories(rooms[i], roomTables[i], tables, authors);
        }
        finishNotifications(tables, authors);
    }

    const PostDto* post(const QString& id) const
    {
        for (const PostDto& post : tables.posts) {
            if (post.id == id)
                return &post;
        }
        return nullptr;
    }
    QStringList postIds() const
    {
        QStringList out;
        for (const PostDto& post : tables.posts)
            out.append(post.id);
        return out;
    }
    QStringList notificationTypes() const
    {
        QStringList out;
        for (const auto& item : tables.notifications)
            out.append(item.type + u':' + item.id);
        return out;
    }
};

} // namespace zv::socialfeed::test
