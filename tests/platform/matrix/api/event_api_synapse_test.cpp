// Sending, reading and paging events, relations, threads, /sync and simplified sliding sync against the local
// homeserver. Each test registers its own users.
#include "platform/matrix/api/event_api.h"
#include "platform/matrix/api/event_content.h"
#include "platform/matrix/api/room_api.h"
#include "platform/matrix/api/sliding_sync_api.h"
#include "platform/matrix/api/sync_api.h"
#include "platform/matrix/api/transaction_id.h"

#include "tests/platform/matrix/api/room_test_session.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Qt::StringLiterals;
using nlohmann::json;
using nlohmann::ordered_json;
using zv::test::ApiSession;
using zv::test::openSession;
using zv::test::runTask;
using zv::test::syncUntil;
using zv::test::text;
namespace content = matrix::content;

namespace {

QString send(ApiSession& session, const QString& roomId, const ordered_json& body,
    const QString& type = u"m.room.message"_s)
{
    return runTask(matrix::sendEvent(*session, roomId, type, matrix::newTransactionId(), body));
}

QString sendText(ApiSession& session, const QString& roomId, const QString& body)
{
    return send(session, roomId, content::plain(body));
}

// A room of `host` that `guest` has joined.
QString sharedRoom(ApiSession& host, ApiSession& guest)
{
    matrix::CreateRoomOptions options;
    options.invite = {guest.id()};
    const QString roomId = runTask(matrix::createRoom(*host, options));
    runTask(matrix::joinRoom(*guest, roomId));
    return roomId;
}

QStringList idsOf(const std::vector<json>& events)
{
    QStringList ids;
    for (const json& event : events)
        ids.append(text(event, "event_id"));
    return ids;
}

json contentOf(ApiSession& session, const QString& roomId, const QString& eventId)
{
    return runTask(matrix::getEvent(*session, roomId, eventId))["content"];
}

TEST(EventApi, TwoUsersTalkWithMessagesRepliesAndEdits)
{
    ApiSession alice = openSession(u"talka"_s);
    ApiSession bob = openSession(u"talkb"_s);
    const QString roomId = sharedRoom(alice, bob);

    const ordered_json hello = content::text(u"Chào @Bob"_s,
        u"Chào <a href=\"https://matrix.to/#/"_s + bob.id() + u"\">Bob</a>"_s, {{bob.id()}, false});
    const QString helloId = send(alice, roomId, hello);

    // Bob reads Alice's message from history and answers it.
    const auto page = runTask(matrix::getMessages(*bob, roomId, {std::nullopt, std::nullopt,
        matrix::Direction::Backward, 5, json{{"types", {"m.room.message"}}}}));
    ASSERT_FALSE(page.chunk.empty());
    EXPECT_EQ(text(page.chunk[0], "event_id"), helloId);
    EXPECT_EQ(page.chunk[0]["content"], json(hello));
    const content::ReplyTarget target{roomId, helloId, alice.id(), text(page.chunk[0]["content"], "body"),
        text(page.chunk[0]["content"], "formatted_body")};
    const QString replyId = send(bob, roomId, content::withReply(content::text(u"Dạ"_s, u"Dạ"_s, {}), target));

    // Alice sees the reply arrive through sync, relation and fallback intact.
    const json sync = syncUntil(*alice, [&](const json& answer) {
        for (const json& event : zv::test::roomEvents(answer, roomId, "timeline")) {
            if (text(event, "event_id") == replyId)
                return true;
        }
        return false;
    });
    json reply;
    for (const json& event : zv::test::roomEvents(sync, roomId, "timeline")) {
        if (text(event, "event_id") == replyId)
            reply = event;
    }
    EXPECT_EQ(reply["sender"], bob.id().toStdString());
    EXPECT_EQ(reply["content"]["m.relates_to"]["m.in_reply_to"]["event_id"], helloId.toStdString());
    EXPECT_EQ(content::stripPlainReplyFallback(text(reply["content"], "body")), u"Dạ"_s);

    // Alice edits her message; the edit is a relation of the original.
    const ordered_json corrected = content::text(u"Chào Bob!"_s, u"Chào Bob!"_s, {});
    const QString editId = send(alice, roomId, content::edit(helloId, corrected));
    matrix::RelationsQuery edits;
    edits.relType = u"m.replace"_s;
    const auto related = runTask(matrix::getRelations(*bob, roomId, helloId, edits));
    ASSERT_EQ(related.chunk.size(), 1u);
    EXPECT_EQ(text(related.chunk[0], "event_id"), editId);
    EXPECT_EQ(related.chunk[0]["content"]["m.new_content"], json(corrected));
    EXPECT_EQ(related.chunk[0]["content"]["body"], "* Chào Bob!");
}

TEST(EventApi, SameTransactionIdIsOneEvent)
{
    ApiSession alice = openSession(u"txn"_s);
    const QString roomId = runTask(matrix::createRoom(*alice, {}));
    const QString txnId = matrix::newTransactionId();

    const QString first = runTask(matrix::sendEvent(*alice, roomId, u"m.room.message"_s, txnId,
        content::plain(u"once"_s)));
    const QString retried = runTask(matrix::sendEvent(*alice, roomId, u"m.room.message"_s, txnId,
        content::plain(u"once"_s)));
    const QString other = sendText(alice, roomId, u"once"_s);

    EXPECT_EQ(first, retried);
    EXPECT_NE(first, other);
}

TEST(EventApi, ReactionsAreAnnotationsAndASecondIdenticalOneIsRefused)
{
    ApiSession alice = openSession(u"reacta"_s);
    ApiSession bob = openSession(u"reactb"_s);
    const QString roomId = sharedRoom(alice, bob);
    const QString postId = sendText(alice, roomId, u"post"_s);

    const QString reactionId = send(bob, roomId,
        content::reaction(postId, u"❤️"_s, ordered_json{{"target_author_id", alice.id().toStdString()}}),
        u"m.reaction"_s);
    try {
        send(bob, roomId, content::reaction(postId, u"❤️"_s), u"m.reaction"_s);
        FAIL() << "the server took the same reaction twice";
    } catch (const matrix::MatrixException& error) {
        EXPECT_TRUE(error.is("M_DUPLICATE_ANNOTATION")) << error.what();
    }

    matrix::RelationsQuery annotations;
    annotations.relType = u"m.annotation"_s;
    annotations.eventType = u"m.reaction"_s;
    const auto related = runTask(matrix::getRelations(*alice, roomId, postId, annotations));
    ASSERT_EQ(related.chunk.size(), 1u);
    EXPECT_EQ(text(related.chunk[0], "event_id"), reactionId);
    EXPECT_EQ(related.chunk[0]["content"]["m.relates_to"]["key"], "❤️");
    EXPECT_EQ(related.chunk[0]["content"]["target_author_id"], alice.id().toStdString());
}

TEST(EventApi, RedactionKeepsTheReasonAndEmptiesTheContent)
{
    ApiSession alice = openSession(u"redact"_s);
    const QString roomId = runTask(matrix::createRoom(*alice, {}));
    const QString messageId = sendText(alice, roomId, u"oops"_s);

    const QString redactionId = runTask(matrix::redactEvent(*alice, roomId, messageId, matrix::newTransactionId(),
        u"User deleted message"_s));
    EXPECT_TRUE(redactionId.startsWith(u'$'));

    const json event = runTask(matrix::getEvent(*alice, roomId, messageId));
    EXPECT_EQ(event["content"], json::object());
    const json because = event["unsigned"]["redacted_because"];
    EXPECT_EQ(because["event_id"], redactionId.toStdString());
    EXPECT_EQ(because["content"]["reason"], "User deleted message");
}

TEST(EventApi, UnknownEventIsNotFound)
{
    ApiSession alice = openSession(u"noevent"_s);
    const QString roomId = runTask(matrix::createRoom(*alice, {}));
    try {
        runTask(matrix::getEvent(*alice, roomId, u"$missing/../event:localhost"_s));
        FAIL() << "an unknown event was found";
    } catch (const matrix::MatrixException& error) {
        EXPECT_EQ(error.status(), 404);
        EXPECT_TRUE(error.isNotFound()) << error.what();
    }
}

TEST(EventApi, MessagesPageBackwardAndForwardAndContextSurroundsAnEvent)
{
    ApiSession alice = openSession(u"pager"_s);
    const QString roomId = runTask(matrix::createRoom(*alice, {}));
    QStringList sent;
    for (int i = 0; i < 25; ++i)
        sent.append(sendText(alice, roomId, u"message %1"_s.arg(i)));

    const json onlyMessages = {{"types", {"m.room.message"}}};
    QStringList backward;
    matrix::MessagesQuery query{std::nullopt, std::nullopt, matrix::Direction::Backward, 10, onlyMessages};
    for (int pages = 0; pages < 10; ++pages) {
        const auto page = runTask(matrix::getMessages(*alice, roomId, query));
        EXPECT_LE(page.chunk.size(), 10u);
        backward += idsOf(page.chunk);
        if (!page.end)
            break;
        query.from = page.end;
    }
    QStringList newestFirst = sent;
    std::reverse(newestFirst.begin(), newestFirst.end());
    EXPECT_EQ(backward, newestFirst);

    const auto forward = runTask(matrix::getMessages(*alice, roomId,
        {std::nullopt, std::nullopt, matrix::Direction::Forward, 100, onlyMessages}));
    EXPECT_EQ(idsOf(forward.chunk), sent);

    const auto context = runTask(matrix::getEventContext(*alice, roomId, sent[10], 4, onlyMessages));
    EXPECT_EQ(text(context.event, "event_id"), sent[10]);
    EXPECT_EQ(idsOf(context.eventsBefore), QStringList({sent[9], sent[8]}));
    EXPECT_EQ(idsOf(context.eventsAfter), QStringList({sent[11], sent[12]}));
    EXPECT_TRUE(context.start.has_value());
    EXPECT_TRUE(context.end.has_value());
}

TEST(EventApi, ThreadsAndThreadRelationsPage)
{
    ApiSession alice = openSession(u"threada"_s);
    ApiSession bob = openSession(u"threadb"_s);
    const QString roomId = sharedRoom(alice, bob);
    const QString rootId = sendText(alice, roomId, u"root"_s);
    QStringList replies;
    for (int i = 0; i < 3; ++i) {
        ordered_json body = content::plain(u"reply %1"_s.arg(i));
        body["m.relates_to"] = content::threadRelation(rootId, i == 0 ? std::nullopt : std::optional(replies.last()));
        replies.append(send(alice, roomId, body));
    }
    const json lastReply = runTask(matrix::getEvent(*bob, roomId, replies.last()));
    EXPECT_EQ(lastReply["content"]["m.relates_to"]["is_falling_back"], false);

    const auto all = runTask(matrix::getThreads(*bob, roomId, matrix::ThreadInclude::All, 30));
    ASSERT_EQ(all.chunk.size(), 1u);
    EXPECT_EQ(text(all.chunk[0], "event_id"), rootId);
    EXPECT_EQ(all.chunk[0]["unsigned"]["m.relations"]["m.thread"]["count"], 3);
    EXPECT_TRUE(runTask(matrix::getThreads(*bob, roomId, matrix::ThreadInclude::Participated)).chunk.empty());
    EXPECT_EQ(runTask(matrix::getThreads(*alice, roomId, matrix::ThreadInclude::Participated)).chunk.size(), 1u);

    QStringList paged;
    matrix::RelationsQuery query;
    query.relType = u"m.thread"_s;
    query.limit = 2;
    for (int pages = 0; pages < 5; ++pages) {
        const auto page = runTask(matrix::getRelations(*bob, roomId, rootId, query));
        paged += idsOf(page.chunk);
        if (!page.nextBatch)
            break;
        query.from = page.nextBatch;
    }
    EXPECT_EQ(paged, QStringList({replies[2], replies[1], replies[0]}));
}

TEST(EventApi, MediaAndVoiceContentReadBackIntact)
{
    ApiSession alice = openSession(u"media"_s);
    const QString roomId = runTask(matrix::createRoom(*alice, {}));
    content::MediaMessage voice;
    voice.msgtype = u"m.audio"_s;
    voice.fileName = u"voice_message.ogg"_s;
    voice.source.url = u"mxc://localhost/voice"_s;
    voice.info = {u"audio/ogg"_s, 1000, std::nullopt, std::nullopt, 5000};
    const ordered_json body = content::media(voice,
        content::voiceMetadata({5000, std::vector<int>{0, 1024}, true, voice.fileName, u"audio/ogg"_s, 1000,
            u"Voice message (00:05)"_s}));

    const QString eventId = send(alice, roomId, body);

    EXPECT_EQ(contentOf(alice, roomId, eventId), json(body));
}

TEST(SyncApi, InitialAndIncrementalSyncWithALazyMembersFilter)
{
    ApiSession alice = openSession(u"synca"_s);
    const QString filterId = runTask(matrix::uploadFilter(*alice, alice.id(), matrix::lazyLoadMembersFilter()));
    ASSERT_FALSE(filterId.isEmpty());
    const QString roomId = runTask(matrix::createRoom(*alice, {}));

    matrix::SyncRequest request;
    request.filter = filterId;
    request.setPresence = u"offline"_s;
    const json initial = runTask(matrix::sync(*alice, request));
    ASSERT_TRUE(zv::test::joinedRoom(initial, roomId).is_object());
    const QString since = text(initial, "next_batch");
    ASSERT_FALSE(since.isEmpty());

    const QString messageId = sendText(alice, roomId, u"news"_s);
    request.since = since;
    request.timeout = std::chrono::milliseconds(5000);
    const json incremental = runTask(matrix::sync(*alice, request));
    EXPECT_NE(text(incremental, "next_batch"), since);
    EXPECT_EQ(idsOf(zv::test::roomEvents(incremental, roomId, "timeline").get<std::vector<json>>()),
        QStringList{messageId});
    EXPECT_TRUE(zv::test::roomEvents(incremental, roomId, "state").empty());

    // full_state brings the room's state again, without waiting.
    request.fullState = true;
    request.timeout = std::chrono::milliseconds(30000);
    const json full = runTask(matrix::sync(*alice, request), std::chrono::seconds(10));
    EXPECT_FALSE(zv::test::roomEvents(full, roomId, "state").empty());
}

TEST(SlidingSyncApi, ListWindowGrowsAndSendsEachRoomOnce)
{
    ApiSession alice = openSession(u"sliding"_s);
    ApiSession bob = openSession(u"slidinv"_s);
    QStringList rooms;
    for (int i = 0; i < 3; ++i) {
        matrix::CreateRoomOptions options;
        options.name = u"Room %1"_s.arg(i);
        rooms.append(runTask(matrix::createRoom(*alice, options)));
        sendText(alice, rooms.last(), u"hello %1"_s.arg(i));
    }
    matrix::CreateRoomOptions invite;
    invite.invite = {alice.id()};
    const QString invitedRoom = runTask(matrix::createRoom(*bob, invite));

    const QStringList all = {invitedRoom, rooms[0], rooms[1], rooms[2]};
    auto sorted = [](QStringList ids) {
        ids.sort();
        return ids;
    };
    // Each room the answers describe, the first time it is sent: the named ones with their name and last event,
    // the invite with its stripped state.
    auto checkRoom = [&](const matrix::SlidingSyncRoom& room) {
        EXPECT_TRUE(room.initial) << room.roomId.toStdString();
        if (room.roomId == invitedRoom) {
            EXPECT_FALSE(room.strippedState.empty());
            return;
        }
        const auto index = rooms.indexOf(room.roomId);
        ASSERT_GE(index, 0);
        EXPECT_EQ(room.name, u"Room %1"_s.arg(index));
        ASSERT_EQ(room.timeline.size(), 1u);
        EXPECT_EQ(text(room.timeline[0]["content"], "body"), u"hello %1"_s.arg(index));
        EXPECT_EQ(room.requiredState.size(), 1u);
    };

    matrix::SlidingSyncRequest request;
    request.lists.push_back({u"main"_s, {{0, 1}}, 1, {{u"m.room.name"_s, u""_s}}, nullptr});
    const auto first = runTask(matrix::slidingSync(*alice, request));
    ASSERT_EQ(first.status, matrix::SlidingSyncResponse::Status::Ok);
    ASSERT_FALSE(first.pos.isEmpty());
    const auto& window = first.lists.at(u"main"_s);
    EXPECT_EQ(window.count, 4);
    const QStringList firstIds = window.roomIds();
    ASSERT_EQ(firstIds.size(), 2);
    QStringList sent;
    for (const auto& room : first.rooms) {
        checkRoom(room);
        sent.append(room.roomId);
    }
    EXPECT_EQ(sorted(sent), sorted(firstIds));

    // The window grows over the whole list; only rooms the connection has not seen yet come with it.
    request.pos = first.pos;
    request.timeout = std::chrono::milliseconds(0);
    request.lists[0].ranges = {{0, 3}};
    const auto grown = runTask(matrix::slidingSync(*alice, request));
    EXPECT_NE(grown.pos, first.pos);
    EXPECT_EQ(sorted(grown.lists.at(u"main"_s).roomIds()), sorted(all));
    QStringList added;
    for (const auto& room : grown.rooms) {
        EXPECT_FALSE(firstIds.contains(room.roomId)) << "a room sent before without changes came again";
        checkRoom(room);
        added.append(room.roomId);
    }
    EXPECT_EQ(sorted(added + firstIds), sorted(all));
}

} // namespace
