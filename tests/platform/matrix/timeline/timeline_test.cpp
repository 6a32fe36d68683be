// A room's timeline over the store and the sync processor: the first load, history from the store before
// the server, pages of /messages stored up to the room's creation, live events behind pending echoes,
// redactions in place, a limited sync, and a timeline cut off from its closed session.
#include "tests/platform/matrix/timeline/timeline_fixture.h"

#include "platform/json/qt_json.h"
#include "platform/matrix/api/event_content.h"
#include "platform/matrix/api/matrix_exception.h"
#include "platform/matrix/model/room.h"
#include "tests/platform/matrix/known_keys.h"

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using matrix::Event;
using matrix::test::kOwnUser;
using matrix::test::kRoom;
using matrix::test::textEvent;
using nlohmann::json;
using zv::test::runTask;

namespace {

class TimelineTest : public matrix::test::TimelineFixture {};

TEST_F(TimelineTest, OpensWithTheNewestStoredEventsNewestFirst)
{
    sync(messages(0, 40));
    int updates = 0;
    auto timeline = runTask(matrix::Timeline::open(sources(), kRoom, [&] { ++updates; }, 30));
    ASSERT_EQ(timeline->events().size(), 30u);
    EXPECT_EQ(timeline->events().front().id(), u"$m39"_s);
    EXPECT_EQ(timeline->events().back().id(), u"$m10"_s);
    EXPECT_EQ(timeline->indexOf(u"$m35"_s), std::optional<int>(4));
    EXPECT_EQ(updates, 1);
    EXPECT_TRUE(server_->requests.empty());
}

TEST_F(TimelineTest, HistoryComesFromTheStoreBeforeTheServer)
{
    sync(messages(0, 40));
    auto timeline = openTimeline(10);
    const auto* list = &timeline->events();
    runTask(timeline->requestHistory(20));
    EXPECT_EQ(&timeline->events(), list);  // one list object for the timeline's life
    ASSERT_EQ(timeline->events().size(), 30u);
    EXPECT_EQ(timeline->events()[9].id(), u"$m30"_s);
    EXPECT_EQ(timeline->events()[10].id(), u"$m29"_s);
    EXPECT_EQ(timeline->events().back().id(), u"$m10"_s);
    EXPECT_TRUE(server_->requests.empty());
    EXPECT_TRUE(timeline->canRequestHistory());
}

TEST_F(TimelineTest, ServerHistoryIsStoredAndEndsAtTheRoomsCreation)
{
    sync(messages(10, 3), /*limited*/ true, "t0");
    server_->messagePages.push_back({{"start", "t0"}, {"end", "t1"},
        {"chunk", {textEvent("$m9", 1009), textEvent("$m8", 1008), textEvent("$m7", 1007)}},
        {"state", {{{"type", "m.room.member"}, {"state_key", "@old:example.org"}, {"sender", "@old:example.org"},
            {"event_id", "$member"}, {"content", {{"membership", "join"}, {"displayname", "Old Timer"}}}}}}});
    server_->messagePages.push_back({{"start", "t1"},
        {"chunk", {{{"event_id", "$create"}, {"type", "m.room.create"}, {"state_key", ""},
            {"sender", "@bob:example.org"}, {"origin_server_ts", 1000}, {"content", json::object()}}}}});

    auto timeline = openTimeline();
    ASSERT_EQ(timeline->events().size(), 3u);
    EXPECT_TRUE(timeline->isRequestingHistory() == false);
    runTask(timeline->requestHistory(10));

    EXPECT_EQ(timeline->events().size(), 7u);
    EXPECT_EQ(timeline->events()[3].id(), u"$m9"_s);
    EXPECT_EQ(timeline->events().back().id(), u"$create"_s);
    EXPECT_FALSE(timeline->canRequestHistory());
    EXPECT_FALSE(timeline->isRequestingHistory());
    ASSERT_EQ(server_->requests.size(), 2u);
    EXPECT_EQ(QUrlQuery(server_->requests[0]).queryItemValue(u"from"_s), u"t0"_s);
    EXPECT_EQ(QUrlQuery(server_->requests[0]).queryItemValue(u"limit"_s), u"10"_s);
    EXPECT_EQ(QUrlQuery(server_->requests[1]).queryItemValue(u"from"_s), u"t1"_s);

    // The pages are in the store, and the member state they brought fills in an unknown member.
    EXPECT_EQ(store_->events().page(kRoom, 0, 100).size(), 7u);
    EXPECT_TRUE(store_->rooms().state(kRoom, u"m.room.member"_s, u"@old:example.org"_s).has_value());
    auto reopened = openTimeline(100);
    EXPECT_EQ(ids(*reopened), ids(*timeline));
    EXPECT_FALSE(reopened->canRequestHistory());  // the creation is stored: nothing older exists
}

TEST_F(TimelineTest, FailedHistoryRequestThrowsAndCanBeRepeated)
{
    sync(messages(0, 2), true, "t0");
    auto timeline = openTimeline();
    EXPECT_THROW(runTask(timeline->requestHistory(5)), matrix::MatrixException);  // nothing scripted: 404
    EXPECT_FALSE(timeline->isRequestingHistory());
    EXPECT_TRUE(timeline->canRequestHistory());
    server_->messagePages.push_back({{"start", "t0"}, {"chunk", json::array()}});
    runTask(timeline->requestHistory(5));
    EXPECT_FALSE(timeline->canRequestHistory());
}

TEST_F(TimelineTest, LiveEventsEnterBehindPendingEchoesWhichKeepTheirPlace)
{
    sync(messages(0, 3));
    auto timeline = openTimeline();
    server_->sendDelay = 200ms;
    auto sending = sender_->sendEvent(kRoom, u"m.room.message"_s, matrix::content::plain(u"mine"_s));
    ASSERT_EQ(timeline->events().size(), 4u);
    const QString txnId = timeline->events().front().transactionId();
    EXPECT_EQ(timeline->events().front().status(), Event::Status::Sending);

    sync(json::array({textEvent("$m3", 2000)}));
    EXPECT_EQ(ids(*timeline), (QStringList{txnId, u"$m3"_s, u"$m2"_s, u"$m1"_s, u"$m0"_s}));

    const QString eventId = runTask(std::move(sending));
    EXPECT_EQ(timeline->events().front().id(), eventId);
    EXPECT_EQ(timeline->events().front().status(), Event::Status::Sent);

    json own = textEvent(eventId.toStdString(), 3000, kOwnUser.toStdString(),
        {{"transaction_id", txnId.toStdString()}});
    own["content"]["body"] = "mine";
    sync(json::array({own, textEvent("$m4", 3001)}));
    EXPECT_EQ(ids(*timeline), (QStringList{u"$m4"_s, eventId, u"$m3"_s, u"$m2"_s, u"$m1"_s, u"$m0"_s}));
    EXPECT_EQ(timeline->events()[1].status(), Event::Status::Synced);
    EXPECT_EQ(timeline->events()[1].transactionId(), txnId);
}

// indexOf answers from the ids the list holds without walking it when none matches: through every kind of
// change of the list, it finds each event by its id and each echo by its transaction id exactly where a walk
// would, and nothing for an id no event holds.
TEST_F(TimelineTest, IndexOfFollowsEveryChangeOfTheList)
{
    const auto expectIndexOfMatchesAWalk = [](const matrix::Timeline& timeline, const char* step) {
        SCOPED_TRACE(step);
        const std::vector<Event>& events = timeline.events();
        const auto walk = [&events](const QString& id) -> std::optional<int> {
            for (std::size_t i = 0; i < events.size(); ++i) {
                if (events[i].id() == id || events[i].transactionId() == id)
                    return int(i);
            }
            return std::nullopt;
        };
        for (const Event& event : events) {
            EXPECT_EQ(timeline.indexOf(event.id()), walk(event.id())) << event.id().toStdString();
            if (!event.transactionId().isEmpty())
                EXPECT_EQ(timeline.indexOf(event.transactionId()), walk(event.transactionId()));
        }
        for (const QString& absent : {u"$absent"_s, u"$m99"_s, u"zvnothing.1"_s})
            EXPECT_EQ(timeline.indexOf(absent), std::nullopt);
    };

    sync(messages(0, 6));
    auto timeline = openTimeline();
    expectIndexOfMatchesAWalk(*timeline, "opened");

    server_->sendDelay = 200ms;
    auto sending = sender_->sendEvent(kRoom, u"m.room.message"_s, matrix::content::plain(u"mine"_s));
    const QString txnId = timeline->events().front().transactionId();
    ASSERT_FALSE(txnId.isEmpty());
    expectIndexOfMatchesAWalk(*timeline, "echo in front");

    sync(json::array({textEvent("$m10", 2000)}));
    expectIndexOfMatchesAWalk(*timeline, "a live event behind the echo");

    const QString eventId = runTask(std::move(sending));
    expectIndexOfMatchesAWalk(*timeline, "the echo got its event id");
    EXPECT_EQ(timeline->indexOf(txnId), timeline->indexOf(eventId));

    json own = textEvent(eventId.toStdString(), 3000, kOwnUser.toStdString(),
        {{"transaction_id", txnId.toStdString()}});
    own["content"]["body"] = "mine";
    sync(json::array({own, textEvent("$m11", 3001)}));
    expectIndexOfMatchesAWalk(*timeline, "the remote echo replaced the echo");

    sync(json::array({{{"event_id", "$redaction"}, {"type", "m.room.redaction"}, {"sender", "@bob:example.org"},
        {"origin_server_ts", 5000}, {"redacts", "$m3"}, {"content", {{"redacts", "$m3"}}}}}));
    expectIndexOfMatchesAWalk(*timeline, "a redaction");

    const int index = *timeline->indexOf(u"$m2"_s);
    timeline->replaceEventAt(index, Event(textEvent("$m2", 1002, "@bob:example.org")));
    expectIndexOfMatchesAWalk(*timeline, "an event replaced where it stands");

    sync(messages(100, 2), /*limited*/ true, "gap");
    expectIndexOfMatchesAWalk(*timeline, "a limited sync");
    EXPECT_EQ(timeline->indexOf(u"$m1"_s), std::nullopt);
}

TEST_F(TimelineTest, RedactionReplacesTheEventInPlace)
{
    sync(messages(0, 3));
    auto timeline = openTimeline();
    const quint64 before = timeline->revision();
    sync(json::array({{{"event_id", "$redaction"}, {"type", "m.room.redaction"}, {"sender", "@bob:example.org"},
        {"origin_server_ts", 5000}, {"redacts", "$m1"}, {"content", {{"redacts", "$m1"}, {"reason", "spam"}}}}}));
    ASSERT_EQ(timeline->indexOf(u"$m1"_s), std::optional<int>(2));
    const Event redacted = timeline->events()[2];
    EXPECT_TRUE(redacted.isRedacted());
    EXPECT_TRUE(redacted.content().empty() || !redacted.content().contains("body"));
    EXPECT_GT(timeline->revision(), before);
}

TEST_F(TimelineTest, LimitedSyncReloadsTheListFromTheStore)
{
    sync(messages(0, 5));
    auto timeline = openTimeline();
    int updates = 0;
    QObject scope;
    QObject::connect(timeline.get(), &matrix::Timeline::updated, &scope, [&] { ++updates; });
    sync(messages(100, 2), /*limited*/ true, "gap");
    EXPECT_EQ(ids(*timeline), (QStringList{u"$m101"_s, u"$m100"_s}));
    EXPECT_TRUE(timeline->canRequestHistory());
    EXPECT_GT(updates, 0);
}

TEST_F(TimelineTest, FailedEchoStaysInFrontAcrossALimitedSync)
{
    sync(messages(0, 3));
    auto timeline = openTimeline();
    server_->failSends = true;
    EXPECT_ANY_THROW(runTask(sender_->sendEvent(kRoom, u"m.room.message"_s, matrix::content::plain(u"stuck"_s))));
    const QString txnId = timeline->events().front().transactionId();
    ASSERT_FALSE(txnId.isEmpty());

    sync(messages(100, 2), /*limited*/ true, "gap");

    EXPECT_EQ(ids(*timeline), (QStringList{txnId, u"$m101"_s, u"$m100"_s}));
    EXPECT_EQ(timeline->events().front().status(), Event::Status::Error);
}

TEST_F(TimelineTest, OtherRoomsDoNotReachTheTimeline)
{
    sync(messages(0, 2));
    auto timeline = openTimeline();
    const quint64 revision = timeline->revision();
    processor_->process({{"next_batch", "x"},
        {"rooms", {{"join", {{"!other:example.org", {{"timeline", {{"events", messages(50, 2)}}}}}}}}}});
    EXPECT_EQ(timeline->revision(), revision);
    EXPECT_EQ(timeline->events().size(), 2u);
}

TEST_F(TimelineTest, ReplaceEventAtUpdatesListAndStore)
{
    sync(messages(0, 2));
    auto timeline = openTimeline();
    json changed = textEvent("$m1", 1001);
    changed["content"]["body"] = "decrypted again";
    timeline->replaceEventAt(0, Event(changed));
    EXPECT_EQ(timeline->events()[0].body(), u"decrypted again"_s);
    const auto stored = store_->events().event(kRoom, u"$m1"_s);
    ASSERT_TRUE(stored);
    EXPECT_EQ(zv::platform::json::readString(stored->event["content"], "body"), u"decrypted again"_s);
    EXPECT_THROW(timeline->replaceEventAt(5, Event(changed)), std::out_of_range);
}

// The store keeps encrypted events as received: the timeline decrypts what it reads in memory, tries again what
// did not decrypt once the keys of its session arrive, and a decrypted copy never replaces the stored event.
TEST_F(TimelineTest, EncryptedEventsAreDecryptedInMemoryOnly)
{
    auto keys = std::make_shared<matrix::test::KnownKeys>();
    keys->learn("$x1", "m.room.message", {{"msgtype", "m.text"}, {"body", "first clear"}});
    const json stored = json::array({matrix::test::encryptedEvent("$x1", 1001, nullptr, "@bob:example.org"),
        matrix::test::encryptedEvent("$x2", 1002, nullptr, "@bob:example.org", "S2")});
    sync(stored);
    rooms_->context()->decryptor = keys;
    auto timeline = openTimeline();
    ASSERT_EQ(ids(*timeline), (QStringList{u"$x2"_s, u"$x1"_s}));
    EXPECT_TRUE(matrix::isUndecrypted(timeline->events()[0]));
    EXPECT_EQ(timeline->events()[1].body(), u"first clear"_s);
    EXPECT_EQ(timeline->events()[1].original(), stored[0]);

    keys->learn("$x2", "m.room.message", {{"msgtype", "m.text"}, {"body", "second clear"}});
    const quint64 revision = timeline->revision();
    EXPECT_EQ(timeline->retryDecryption(u"another session"_s), 0);
    EXPECT_EQ(timeline->revision(), revision);
    EXPECT_EQ(timeline->retryDecryption(u"S2"_s), 1);
    EXPECT_GT(timeline->revision(), revision);
    EXPECT_EQ(timeline->events()[0].body(), u"second clear"_s);

    timeline->replaceEventAt(0, Event(stored[1]).withDecryption(textEvent("$x2", 1002)));
    EXPECT_EQ(timeline->events()[0].body(), u"$x2"_s);
    EXPECT_EQ(store_->events().event(kRoom, u"$x2"_s)->event, stored[1]);
    EXPECT_EQ(runTask(timeline->eventById(u"$x1"_s))->body(), u"first clear"_s);
}

TEST_F(TimelineTest, EventByIdReadsLoadedThenStoredEvents)
{
    sync(messages(0, 10));
    auto timeline = openTimeline(2);
    EXPECT_EQ(runTask(timeline->eventById(u"$m9"_s))->id(), u"$m9"_s);
    EXPECT_EQ(timeline->events()[0].id(), u"$m9"_s);  // the loaded event is still there
    EXPECT_EQ(runTask(timeline->eventById(u"$m0"_s))->id(), u"$m0"_s);  // stored, not loaded
    EXPECT_TRUE(server_->requests.empty());
    EXPECT_FALSE(runTask(timeline->eventById(u"$unknown"_s)).has_value());  // the server says 404
    EXPECT_EQ(server_->requests.size(), 1u);
}

TEST_F(TimelineTest, CancelledTimelineStopsFollowingTheRoom)
{
    sync(messages(0, 2));
    int updates = 0;
    auto timeline = runTask(matrix::Timeline::open(sources(), kRoom, [&] { ++updates; }));
    timeline->cancelSubscriptions();
    sync(messages(2, 1));
    EXPECT_EQ(timeline->events().size(), 2u);
    EXPECT_EQ(updates, 1);
}

TEST_F(TimelineTest, DetachedTimelineKeepsItsEventsButRefusesWork)
{
    sync(messages(0, 3));
    auto timeline = openTimeline();
    timeline->detach();
    close();  // the session's store and processor are gone
    EXPECT_EQ(timeline->events().size(), 3u);
    EXPECT_THROW(runTask(timeline->requestHistory(5)), std::logic_error);
    EXPECT_THROW(runTask(timeline->eventById(u"$m0"_s)), std::logic_error);
    EXPECT_THROW(timeline->replaceEventAt(0, timeline->events()[0]), std::logic_error);
}

} // namespace
