// Against the local homeserver: a reaction toggled on and off beside another user's, the members lazy loading
// left out fetched once for concurrent callers, and a room's last event after a gap refreshed from history by the
// client once the sync left the placeholder.
#include "platform/matrix/api/event_content.h"
#include "platform/matrix/store/matrix_store.h"
#include "platform/matrix/timeline/event_sender.h"
#include "platform/matrix/timeline/room_loader.h"

#include "tests/platform/matrix/client/client_test_fixture.h"

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using matrix::Api;
using matrix::Client;
using matrix::Event;
using matrix::RoomLoader;
using matrix::Timeline;
using matrix::test::ClientSynapse;
using matrix::test::waitUntil;
using nlohmann::json;
using zv::test::homeserverUrl;
using zv::test::runTask;

namespace {

// Records the path of every request that passes; /messages requests wait while holdMessages is set.
class RecordedPaths : public zv::platform::http::HttpInterceptor
{
public:
    std::vector<QString> paths;
    bool holdMessages = false;

    QCoro::Task<zv::platform::http::HttpDecision> beforeSend(zv::platform::http::HttpRequest& request) override
    {
        paths.push_back(request.url.path());
        while (holdMessages && request.url.path().endsWith(u"/messages"_s))
            co_await QCoro::sleepFor(20ms);
        co_return zv::platform::http::HttpDecision::proceed();
    }

    long count(const QString& ending) const
    {
        return std::count_if(paths.begin(), paths.end(), [&](const QString& path) { return path.endsWith(ending); });
    }
};

class TimelineSynapse : public ClientSynapse
{
protected:
    static void join(Client& client, const QString& roomId)
    {
        runTask(client.request("POST", Api::clientPath({u"join"_s, roomId}), {}, json::object()));
        ASSERT_TRUE(runTask(client.waitForRoomJoined(roomId, 20s), 30s));
    }

    static void setDisplayName(Client& client, const QString& name)
    {
        runTask(client.request("PUT", Api::clientPath({u"profile"_s, client.userId(), u"displayname"_s}), {},
            json{{"displayname", name.toStdString()}}));
    }

    static bool isSynced(const Timeline& timeline, const QString& eventId)
    {
        const auto index = timeline.indexOf(eventId);
        return index && timeline.events()[static_cast<std::size_t>(*index)].status() == Event::Status::Synced;
    }

    static bool isRedacted(const Timeline& timeline, const QString& eventId)
    {
        const auto index = timeline.indexOf(eventId);
        return index && timeline.events()[static_cast<std::size_t>(*index)].isRedacted();
    }
};

TEST_F(TimelineSynapse, ToggledReactionComesAndGoesBesideAnotherUsersReaction)
{
    Client& alice = loggedInClient(u"toggle-a"_s);
    Client& bob = loggedInClient(u"toggle-b"_s);
    setDisplayName(bob, u"Bob Toggler"_s);
    const QString roomId = createRoom(alice, {{"name", "Toggle"}, {"preset", "public_chat"}});
    join(bob, roomId);
    auto timeline = runTask(alice.openTimeline(roomId));
    const QString message = runTask(alice.sender().sendEvent(roomId, u"m.room.message"_s,
        matrix::content::plain(u"react to me"_s)));
    ASSERT_TRUE(waitUntil([&] { return isSynced(*timeline, message); }, 20s));
    const QString bobsReaction = runTask(bob.sender().sendReaction(roomId, message, u"👍"_s));
    ASSERT_TRUE(waitUntil([&] { return isSynced(*timeline, bobsReaction); }, 20s));

    const auto added = runTask(alice.sender().toggleReaction(roomId, message, u"👍"_s));
    ASSERT_TRUE(added.added);
    ASSERT_TRUE(waitUntil([&] { return isSynced(*timeline, added.eventId); }, 20s));
    auto aggregation = timeline->aggregationOf(message);
    ASSERT_EQ(aggregation.reactions.size(), 1u);
    EXPECT_EQ(aggregation.reactions[0].count, 2);
    EXPECT_TRUE(aggregation.reactions[0].own);
    EXPECT_EQ(aggregation.reactions[0].senders, (QStringList{alice.userId(), bob.userId()}));
    ASSERT_TRUE(waitUntil([&] { return alice.room(roomId)->member(bob.userId()).has_value(); }, 20s));
    EXPECT_TRUE(timeline->reactorNames(message, u"👍"_s).contains(u"Bob Toggler"_s));

    // Toggled again: the own reaction is redacted, Bob's stays.
    const auto removed = runTask(alice.sender().toggleReaction(roomId, message, u"👍"_s));
    EXPECT_FALSE(removed.added);
    EXPECT_TRUE(removed.eventId.startsWith(u'$'));
    ASSERT_TRUE(waitUntil([&] { return isRedacted(*timeline, added.eventId); }, 20s));
    EXPECT_FALSE(isRedacted(*timeline, bobsReaction));
    aggregation = timeline->aggregationOf(message);
    ASSERT_EQ(aggregation.reactions.size(), 1u);
    EXPECT_EQ(aggregation.reactions[0].count, 1);
    EXPECT_FALSE(aggregation.reactions[0].own);
    EXPECT_EQ(aggregation.reactions[0].senders, QStringList{bob.userId()});

    // And once more: a new reaction, since the old one is gone.
    const auto again = runTask(alice.sender().toggleReaction(roomId, message, u"👍"_s));
    EXPECT_TRUE(again.added);
    EXPECT_NE(again.eventId, added.eventId);
    ASSERT_TRUE(waitUntil([&] { return isSynced(*timeline, again.eventId); }, 20s));
    aggregation = timeline->aggregationOf(message);
    ASSERT_EQ(aggregation.reactions.size(), 1u);
    EXPECT_EQ(aggregation.reactions[0].count, 2);
    EXPECT_TRUE(aggregation.reactions[0].own);
}

TEST_F(TimelineSynapse, EditOfAnEditReplacesTheOriginalMessage)
{
    Client& client = loggedInClient(u"edit-twice"_s);
    const QString roomId = createRoom(client, {{"name", "Edits"}});
    auto timeline = runTask(client.openTimeline(roomId));
    auto& sender = client.sender();
    const QString original = runTask(sender.sendEvent(roomId, u"m.room.message"_s,
        matrix::content::plain(u"first draft"_s)));
    const QString firstEdit = runTask(sender.sendEdit(roomId, *runTask(timeline->eventById(original)),
        matrix::content::plain(u"second draft"_s)));
    ASSERT_TRUE(waitUntil([&] { return isSynced(*timeline, firstEdit); }, 20s));

    // The user edits what the list shows: the edited message, reached through the edit.
    const QString secondEdit = runTask(sender.sendEdit(roomId, *runTask(timeline->eventById(firstEdit)),
        matrix::content::plain(u"final text"_s)));
    ASSERT_TRUE(waitUntil([&] { return isSynced(*timeline, secondEdit); }, 20s));

    const auto stored = runTask(timeline->eventById(secondEdit));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->relationType(), u"m.replace"_s);
    EXPECT_EQ(stored->relationTarget(), original);
    const auto aggregation = timeline->aggregationOf(original);
    ASSERT_TRUE(aggregation.latestEdit);
    EXPECT_EQ(aggregation.latestEdit->id(), secondEdit);
    EXPECT_FALSE(timeline->aggregationOf(firstEdit).latestEdit.has_value());
    // The server agrees: its copy of the original bundles the newest edit.
    json fromServer = runTask(client.request("GET", Api::clientPath({u"rooms"_s, roomId, u"event"_s, original})));
    EXPECT_EQ(zv::platform::json::readString(fromServer["unsigned"]["m.relations"]["m.replace"], "event_id"),
        secondEdit);
}

TEST_F(TimelineSynapse, ThreadRootPagedFromHistoryCarriesTheServersSummary)
{
    zv::test::TestUser owner;
    Client& writer = loggedInClient(u"thread-writer"_s, &owner);
    const QString roomId = createRoom(writer, {{"name", "Threads"}});
    auto& sender = writer.sender();
    const QString root = runTask(sender.sendWithoutEcho(roomId, u"m.room.message"_s,
        matrix::content::plain(u"thread root"_s)));
    const QString firstReply = runTask(sender.sendThreadReply(roomId, root, matrix::content::plain(u"reply 1"_s)));
    const QString lastReply = runTask(sender.sendThreadReply(roomId, root, matrix::content::plain(u"reply 2"_s),
        firstReply));
    for (int i = 0; i < 12; ++i) {
        runTask(sender.sendWithoutEcho(roomId, u"m.room.message"_s,
            matrix::content::plain(u"after "_s + QString::number(i))));
    }
    runTask(writer.dispose());

    // A new device sees the root only by paging back; the server's copy then says what the thread holds.
    Client& reader = makeClient(u"thread-reader"_s);
    runTask(reader.loginWithPassword(homeserverUrl(), owner.localpart, owner.password));
    ASSERT_TRUE(runTask(reader.waitForRoomJoined(roomId, 20s), 30s));
    auto timeline = runTask(reader.openTimeline(roomId));
    ASSERT_FALSE(timeline->indexOf(root).has_value());
    for (int round = 0; round < 10 && !timeline->indexOf(root) && timeline->canRequestHistory(); ++round)
        runTask(timeline->requestHistory(10), 30s);
    const auto index = timeline->indexOf(root);
    ASSERT_TRUE(index);

    const auto summary = timeline->events()[static_cast<std::size_t>(*index)].threadSummary();
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->count, 2);
    EXPECT_TRUE(summary->currentUserParticipated);
    EXPECT_EQ(Event(summary->latestEvent).id(), lastReply);
    const auto aggregation = timeline->aggregationOf(root);
    EXPECT_EQ(aggregation.threadCount, 2);
    ASSERT_TRUE(aggregation.latestThreadReply);
    EXPECT_EQ(aggregation.latestThreadReply->id(), lastReply);
    const Event reply = timeline->events()[static_cast<std::size_t>(*timeline->indexOf(lastReply))];
    EXPECT_EQ(reply.threadRoot(), root);
    EXPECT_EQ(reply.inReplyTo(), firstReply);
    EXPECT_FALSE(reply.isFallingBack());
}

TEST_F(TimelineSynapse, MembersLazyLoadingLeftOutAreFetchedOnceForConcurrentCallers)
{
    zv::test::TestUser owner;
    Client& alice = loggedInClient(u"members-a"_s, &owner);
    Client& twinOne = loggedInClient(u"members-b"_s);
    Client& twinTwo = loggedInClient(u"members-c"_s);
    setDisplayName(twinOne, u"Twin"_s);
    setDisplayName(twinTwo, u"Twin"_s);
    const QString roomId = createRoom(alice, {{"name", "Members"}, {"preset", "public_chat"}});
    join(twinOne, roomId);
    join(twinTwo, roomId);
    // Enough of Alice's messages that a new device's first sync shows only her, and so only her member event.
    for (int i = 0; i < 15; ++i) {
        runTask(alice.sender().sendWithoutEcho(roomId, u"m.room.message"_s,
            matrix::content::plain(u"filler "_s + QString::number(i))));
    }

    auto requests = std::make_shared<RecordedPaths>();
    Client& reader = makeClient(u"members-reader"_s, {requests});
    runTask(reader.loginWithPassword(homeserverUrl(), owner.localpart, owner.password));
    ASSERT_TRUE(runTask(reader.waitForRoomJoined(roomId, 20s), 30s));
    const auto room = reader.room(roomId);
    ASSERT_TRUE(room);
    EXPECT_FALSE(room->isStateTypeLoaded(u"m.room.member"_s));
    EXPECT_FALSE(room->member(twinOne.userId()).has_value());

    RoomLoader loader(reader.store(), reader.sharedApi(), reader.rooms());
    auto first = loader.requestParticipants(roomId);
    auto second = loader.requestParticipants(roomId);
    const auto participants = runTask(std::move(first));
    EXPECT_EQ(runTask(std::move(second)).size(), participants.size());
    EXPECT_EQ(requests->count(u"/members"_s), 1);

    QStringList ids;
    for (const auto& member : participants)
        ids.append(member.userId());
    ids.sort();
    QStringList expected{alice.userId(), twinOne.userId(), twinTwo.userId()};
    expected.sort();
    EXPECT_EQ(ids, expected);
    EXPECT_TRUE(room->isStateTypeLoaded(u"m.room.member"_s));
    EXPECT_EQ(room->disambiguatedName(twinOne.userId()), u"Twin ("_s + twinOne.userId() + u')');
    EXPECT_EQ(room->disambiguatedName(twinTwo.userId()), u"Twin ("_s + twinTwo.userId() + u')');

    // Known now, also to the store: no second request.
    runTask(loader.loadMembers(roomId));
    EXPECT_EQ(requests->count(u"/members"_s), 1);
    EXPECT_TRUE(reader.store().rooms().state(roomId, u"m.room.member"_s, twinTwo.userId()).has_value());
}

TEST_F(TimelineSynapse, LastEventHiddenByAGapIsRefreshedFromHistoryAfterTheSync)
{
    zv::test::TestUser owner;
    Client& writer = loggedInClient(u"gap-writer"_s, &owner);
    const QString roomId = createRoom(writer, {{"name", "Gap"}});
    const QString message = runTask(writer.sender().sendWithoutEcho(roomId, u"m.room.message"_s,
        matrix::content::plain(u"before the gap"_s)));
    // State changes that cannot stand for the room push the message out of a first sync's timeline.
    for (int i = 0; i < 15; ++i) {
        const QString key = u"k"_s + QString::number(i);
        runTask(writer.request("PUT", Api::clientPath({u"rooms"_s, roomId, u"state"_s, u"im.test.gap"_s, key}), {},
            json{{"n", i}}));
    }
    runTask(writer.dispose());

    auto requests = std::make_shared<RecordedPaths>();
    requests->holdMessages = true;
    Client& reader = makeClient(u"gap-reader"_s, {requests});
    QObject scope;
    QStringList refreshed;
    QObject::connect(&reader, &Client::lastEventRefreshed, &scope, [&](const QString& id) { refreshed.append(id); });
    runTask(reader.loginWithPassword(homeserverUrl(), owner.localpart, owner.password));
    ASSERT_TRUE(runTask(reader.waitForRoomJoined(roomId, 20s), 30s));
    const auto room = reader.room(roomId);
    ASSERT_TRUE(room);
    ASSERT_TRUE(room->isLastEventRefreshing());
    EXPECT_FALSE(reader.store().events().event(roomId, message).has_value());
    // The sync that left the placeholder asked the history at once; callers meanwhile share that request.
    ASSERT_TRUE(waitUntil([&] { return requests->count(u"/messages"_s) == 1; }, 10s));

    auto first = reader.refreshLastEvent(roomId);
    auto second = reader.refreshLastEvent(roomId);
    requests->holdMessages = false;
    const auto last = runTask(std::move(first));
    const auto alsoLast = runTask(std::move(second));

    ASSERT_TRUE(last);
    EXPECT_EQ(last->id(), message);
    EXPECT_EQ(last->body(), u"before the gap"_s);
    ASSERT_TRUE(alsoLast);
    EXPECT_EQ(alsoLast->id(), message);
    EXPECT_FALSE(room->isLastEventRefreshing());
    EXPECT_EQ(requests->count(u"/messages"_s), 1);
    ASSERT_TRUE(waitUntil([&] { return !refreshed.isEmpty(); }, 10s));
    EXPECT_EQ(refreshed, QStringList{roomId});
    // The page was stored as history: a timeline shows the message below the state changes.
    EXPECT_TRUE(reader.store().events().event(roomId, message).has_value());
    auto timeline = runTask(reader.openTimeline(roomId, {}, 100));
    EXPECT_TRUE(timeline->indexOf(message).has_value());

    // Refreshed already: another call keeps what is there and asks nothing.
    EXPECT_EQ(runTask(reader.refreshLastEvent(roomId))->id(), message);
    EXPECT_EQ(requests->count(u"/messages"_s), 1);
}

} // namespace
