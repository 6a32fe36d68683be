// Timelines and sending against the local homeserver: local echoes that become sent and synced, edits,
// replies, reactions, thread replies and redactions, a failed send resent, a send cut short by a restart,
// and paging back through history.
#include "platform/matrix/api/event_content.h"
#include "platform/matrix/api/matrix_exception.h"
#include "platform/matrix/store/matrix_store.h"
#include "platform/matrix/timeline/event_sender.h"

#include "tests/platform/matrix/client/client_test_fixture.h"

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using matrix::Api;
using matrix::Client;
using matrix::Event;
using matrix::Timeline;
using matrix::test::BrokenSends;
using matrix::test::ClientSynapse;
using matrix::test::waitUntil;
using zv::platform::json::readString;
using zv::test::homeserverUrl;
using zv::test::runTask;

namespace {

bool isSynced(const Timeline& timeline, const QString& eventId)
{
    const auto index = timeline.indexOf(eventId);
    return index && timeline.events()[static_cast<std::size_t>(*index)].status() == Event::Status::Synced
        && timeline.events()[static_cast<std::size_t>(*index)].id() == eventId;
}

TEST_F(ClientSynapse, SendShowsTheLocalEchoAtOnceThenSentThenSynced)
{
    QObject scope;  // ends the test's signal connections before the fixture tears down
    Client& client = loggedInClient(u"echo"_s);
    const QString roomId = createRoom(client, {{"name", "Echo"}});
    auto timeline = runTask(client.openTimeline(roomId));
    std::optional<Event> echo;
    QObject::connect(&client, &Client::localEcho, &scope, [&](const QString&, const Event& event) { echo = event; });
    std::vector<Event::Status> changes;
    QObject::connect(&client, &Client::echoUpdated, &scope,
        [&](const QString&, const QString&, const Event& event) { changes.push_back(event.status()); });

    auto sending = client.sender().sendEvent(roomId, u"m.room.message"_s, matrix::content::plain(u"hello echo"_s));

    // Shown before the server has heard of it.
    ASSERT_TRUE(echo);
    EXPECT_EQ(echo->status(), Event::Status::Sending);
    EXPECT_TRUE(echo->isLocalEcho());
    EXPECT_EQ(echo->transactionId(), echo->id());
    EXPECT_EQ(echo->sender(), client.userId());
    ASSERT_FALSE(timeline->events().empty());
    EXPECT_EQ(timeline->events().front().id(), echo->id());
    EXPECT_EQ(client.sender().status(echo->transactionId()), Event::Status::Sending);
    EXPECT_TRUE(client.store().outbound().get(echo->transactionId()).has_value());

    const QString eventId = runTask(std::move(sending));
    EXPECT_TRUE(eventId.startsWith(u'$'));
    ASSERT_TRUE(waitUntil([&] { return isSynced(*timeline, eventId); }, 20s));

    // The echo's place in the list was taken by the sent and then the synced event.
    EXPECT_EQ(timeline->indexOf(eventId), std::optional<int>(0));
    EXPECT_EQ(timeline->indexOf(echo->transactionId()), std::optional<int>(0));
    EXPECT_EQ(timeline->events().front().body(), u"hello echo"_s);
    // Sent, then synced; a sync that brings the event before the send's answer leaves out the sent step.
    EXPECT_TRUE(changes == (std::vector<Event::Status>{Event::Status::Sent, Event::Status::Synced})
        || changes == std::vector<Event::Status>{Event::Status::Synced});
    EXPECT_FALSE(client.sender().status(echo->transactionId()).has_value());
    EXPECT_TRUE(client.store().outbound().all().empty());

    // A timeline opened afresh reads the synced event from the store, the echo gone.
    auto reopened = runTask(client.openTimeline(roomId));
    ASSERT_FALSE(reopened->events().empty());
    EXPECT_EQ(reopened->events().front().id(), eventId);
    EXPECT_EQ(reopened->events().front().status(), Event::Status::Synced);
}

TEST_F(ClientSynapse, EditReplyReactionThreadAndRedactionAggregateInTheTimeline)
{
    Client& client = loggedInClient(u"relations"_s);
    const QString roomId = createRoom(client, {{"name", "Relations"}});
    auto timeline = runTask(client.openTimeline(roomId));
    auto& sender = client.sender();

    const QString original = runTask(sender.sendEvent(roomId, u"m.room.message"_s,
        matrix::content::plain(u"original text"_s)));
    ASSERT_TRUE(waitUntil([&] { return isSynced(*timeline, original); }, 20s));
    const auto originalEvent = runTask(timeline->eventById(original));
    ASSERT_TRUE(originalEvent);

    const QString edit = runTask(sender.sendEdit(roomId, *originalEvent, matrix::content::plain(u"edited text"_s)));
    const QString reply = runTask(sender.sendReply(roomId, matrix::content::plain(u"a reply"_s), *originalEvent));
    const QString reaction = runTask(sender.sendReaction(roomId, original, u"👍"_s));
    const QString again = runTask(sender.sendReaction(roomId, original, u"👍"_s));
    const QString inThread = runTask(sender.sendThreadReply(roomId, original, matrix::content::plain(u"in thread"_s)));
    EXPECT_TRUE(again.isEmpty());  // the server had this reaction already: success without a new event
    ASSERT_TRUE(waitUntil([&] {
        return isSynced(*timeline, edit) && isSynced(*timeline, reply) && isSynced(*timeline, reaction)
            && isSynced(*timeline, inThread);
    }, 20s));

    const auto aggregation = timeline->aggregationOf(original);
    ASSERT_TRUE(aggregation.latestEdit);
    EXPECT_EQ(aggregation.latestEdit->id(), edit);
    EXPECT_EQ(readString(aggregation.latestEdit->content()["m.new_content"], "body"), u"edited text"_s);
    EXPECT_EQ(aggregation.latestEdit->body(), u"* edited text"_s);
    ASSERT_EQ(aggregation.reactions.size(), 1u);
    EXPECT_EQ(aggregation.reactions[0].key, u"👍"_s);
    EXPECT_EQ(aggregation.reactions[0].count, 1);
    EXPECT_EQ(aggregation.reactions[0].senders, QStringList{client.userId()});
    EXPECT_EQ(aggregation.ownReactionKeys(), QStringList{u"👍"_s});
    EXPECT_EQ(timeline->reactorNames(original, u"👍"_s).size(), 1);
    EXPECT_EQ(aggregation.threadCount, 1);
    ASSERT_TRUE(aggregation.latestThreadReply);
    EXPECT_EQ(aggregation.latestThreadReply->id(), inThread);

    const Event replyEvent = timeline->events()[static_cast<std::size_t>(*timeline->indexOf(reply))];
    EXPECT_EQ(replyEvent.inReplyTo(), original);
    EXPECT_TRUE(replyEvent.body().startsWith(u"> <"_s + client.userId() + u"> original text"_s));
    const auto reactionEvents = std::count_if(timeline->events().begin(), timeline->events().end(),
        [](const Event& event) { return event.type() == u"m.reaction"_s; });
    EXPECT_EQ(reactionEvents, 1);  // the refused duplicate left no echo behind

    const QString redaction = runTask(sender.redact(roomId, reaction, u"changed my mind"_s));
    EXPECT_TRUE(redaction.startsWith(u'$'));
    ASSERT_TRUE(waitUntil([&] {
        const auto index = timeline->indexOf(reaction);
        return index && timeline->events()[static_cast<std::size_t>(*index)].isRedacted();
    }, 20s));
    EXPECT_TRUE(timeline->aggregationOf(original).reactions.empty());
    const Event redacted = timeline->events()[static_cast<std::size_t>(*timeline->indexOf(reaction))];
    ASSERT_TRUE(redacted.redactedBecause());
    EXPECT_EQ(readString((*redacted.redactedBecause())["content"], "reason"), u"changed my mind"_s);
}

TEST_F(ClientSynapse, FailedSendIsResentUnderItsTransactionId)
{
    auto broken = std::make_shared<BrokenSends>();
    Client& client = loggedInClient(u"resend"_s, nullptr, {broken});
    const QString roomId = createRoom(client, {{"name", "Resend"}});
    auto timeline = runTask(client.openTimeline(roomId));

    EXPECT_THROW(runTask(client.sender().sendEvent(roomId, u"m.room.message"_s, matrix::content::plain(u"retry me"_s))),
        matrix::NetworkError);
    ASSERT_FALSE(timeline->events().empty());
    const Event failed = timeline->events().front();
    const QString txnId = failed.transactionId();
    EXPECT_EQ(failed.status(), Event::Status::Error);
    EXPECT_EQ(client.sender().status(txnId), Event::Status::Error);
    ASSERT_TRUE(client.store().outbound().get(txnId));
    EXPECT_EQ(client.store().outbound().get(txnId)->status, matrix::OutboundStatus::Error);

    const QString eventId = runTask(client.sender().resend(roomId, txnId));
    ASSERT_TRUE(waitUntil([&] { return isSynced(*timeline, eventId); }, 20s));

    ASSERT_EQ(broken->sendPaths.size(), 2u);
    EXPECT_EQ(broken->sendPaths[0], broken->sendPaths[1]);  // the same transaction id both times
    EXPECT_TRUE(broken->sendPaths[0].endsWith(u'/' + QString::fromLatin1(QUrl::toPercentEncoding(txnId))));
    EXPECT_EQ(timeline->indexOf(eventId), std::optional<int>(0));
    const auto copies = std::count_if(timeline->events().begin(), timeline->events().end(),
        [](const Event& event) { return event.body() == u"retry me"_s; });
    EXPECT_EQ(copies, 1);
}

TEST_F(ClientSynapse, SendCutShortByARestartIsSentAfterRestore)
{
    QObject scope;  // ends the test's signal connections before the fixture tears down
    QString roomId;
    QString txnId;
    {
        auto broken = std::make_shared<BrokenSends>();
        broken->delay = 400ms;  // the process "ends" while the send waits
        Client& first = loggedInClient(u"restart"_s, nullptr, {broken});
        roomId = createRoom(first, {{"name", "Restart"}});
        std::optional<Event> echo;
        QObject::connect(&first, &Client::localEcho, &scope, [&](const QString&, const Event& event) { echo = event; });
        auto sending = first.sender().sendEvent(roomId, u"m.room.message"_s, matrix::content::plain(u"survives"_s));
        ASSERT_TRUE(echo);
        txnId = echo->transactionId();
        ASSERT_TRUE(waitUntil([&] { return broken->sendPaths.size() == 1; }));
        runTask(first.dispose());
        EXPECT_ANY_THROW(runTask(std::move(sending)));
    }

    Client& second = makeClient(u"restart"_s);
    ASSERT_TRUE(runTask(second.restore()));
    auto timeline = runTask(second.openTimeline(roomId));
    ASSERT_TRUE(waitUntil([&] {
        const auto index = timeline->indexOf(txnId);
        return index && timeline->events()[static_cast<std::size_t>(*index)].status() == Event::Status::Synced;
    }, 20s));
    const Event synced = timeline->events()[static_cast<std::size_t>(*timeline->indexOf(txnId))];
    EXPECT_EQ(synced.body(), u"survives"_s);
    EXPECT_TRUE(synced.id().startsWith(u'$'));
    EXPECT_TRUE(second.store().outbound().all().empty());
}

TEST_F(ClientSynapse, HistoryPagesOlderEventsIntoTheStoreUpToTheRoomsCreation)
{
    zv::test::TestUser user;
    Client& writer = loggedInClient(u"history"_s, &user);
    const QString roomId = createRoom(writer, {{"name", "Long history"}});
    constexpr int kMessages = 40;
    for (int i = 0; i < kMessages; ++i) {
        runTask(writer.sender().sendWithoutEcho(roomId, u"m.room.message"_s,
            matrix::content::plain(u"message "_s + QString::number(i))));
    }
    runTask(writer.dispose());

    // Another device of the same user: its first sync brings only the newest events of the room.
    Client& reader = makeClient(u"history-reader"_s);
    runTask(reader.loginWithPassword(homeserverUrl(), user.localpart, user.password));
    ASSERT_TRUE(runTask(reader.waitForRoomJoined(roomId, 20s), 30s));
    auto timeline = runTask(reader.openTimeline(roomId));
    const std::size_t first = timeline->events().size();
    ASSERT_GT(first, 0u);
    ASSERT_LT(first, static_cast<std::size_t>(kMessages));
    EXPECT_TRUE(timeline->canRequestHistory());

    runTask(timeline->requestHistory(15), 30s);
    EXPECT_EQ(timeline->events().size(), first + 15);
    for (int round = 0; round < 10 && timeline->canRequestHistory(); ++round)
        runTask(timeline->requestHistory(50), 30s);
    EXPECT_FALSE(timeline->canRequestHistory());
    EXPECT_EQ(timeline->events().back().type(), u"m.room.create"_s);

    // Newest first, every message once, in the order they were sent.
    std::vector<QString> bodies;
    qint64 previousTs = std::numeric_limits<qint64>::max();
    for (const Event& event : timeline->events()) {
        EXPECT_LE(event.originServerTs(), previousTs);
        previousTs = event.originServerTs();
        if (event.type() == u"m.room.message"_s)
            bodies.push_back(event.body());
    }
    ASSERT_EQ(bodies.size(), static_cast<std::size_t>(kMessages));
    for (int i = 0; i < kMessages; ++i)
        EXPECT_EQ(bodies[static_cast<std::size_t>(kMessages - 1 - i)], u"message "_s + QString::number(i));

    // The pages were stored: a new timeline reads all of it without the server.
    auto reopened = runTask(reader.openTimeline(roomId, {}, 500));
    EXPECT_EQ(reopened->events().size(), timeline->events().size());
}

TEST_F(ClientSynapse, EventByIdFallsBackToTheServer)
{
    Client& client = loggedInClient(u"lookup"_s);
    const QString roomId = createRoom(client, {{"name", "Lookup"}});
    runTask(client.stopSync());  // nothing reaches the store from now on
    const QString eventId = runTask(client.sender().sendWithoutEcho(roomId, u"m.room.message"_s,
        matrix::content::plain(u"look me up"_s)));
    auto timeline = runTask(client.openTimeline(roomId, {}, 0));
    ASSERT_FALSE(client.store().events().event(roomId, eventId).has_value());
    const auto found = runTask(timeline->eventById(eventId));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->body(), u"look me up"_s);
    EXPECT_FALSE(runTask(timeline->eventById(u"$does-not-exist"_s)).has_value());
}

} // namespace
