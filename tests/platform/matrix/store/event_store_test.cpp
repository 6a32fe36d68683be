#include "store_test_fixture.h"

#include <cstdlib>
#include <ostream>
#include <string>

using namespace Qt::StringLiterals;

namespace matrix::test {
namespace {

const auto kRoom = u"!room:x"_s;

QStringList idsOf(const std::vector<StoredEvent>& events)
{
    QStringList ids;
    for (const auto& event : events)
        ids.append(event.eventId);
    return ids;
}

// "$1" .. "$n" appended oldest first.
nlohmann::json numberedMessages(int count)
{
    auto events = nlohmann::json::array();
    for (int i = 1; i <= count; ++i)
        events.push_back(message("$" + std::to_string(i), 1000 + i));
    return events;
}

nlohmann::json withTransaction(nlohmann::json event, const std::string& transactionId)
{
    event["unsigned"]["transaction_id"] = transactionId;
    return event;
}

class EventStoreTest : public StoreTest
{
protected:
    EventStore& events() { return store().events(); }
};

struct PageCase
{
    int offset;
    int limit;
    QStringList expected;
};

void PrintTo(const PageCase& param, std::ostream* out)
{
    *out << "offset " << param.offset << ", limit " << param.limit;
}

class EventPaging : public EventStoreTest, public ::testing::WithParamInterface<PageCase>
{};

TEST_P(EventPaging, ReadsNewestFirstByOffset)
{
    ASSERT_EQ(events().appendEvents(kRoom, numberedMessages(5)), 5);
    events().appendEvent(u"!other:x"_s, message("$o", 1));
    EXPECT_EQ(idsOf(reopen().events().page(kRoom, GetParam().offset, GetParam().limit)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, EventPaging,
                         ::testing::Values(PageCase{0, 2, {u"$5"_s, u"$4"_s}}, PageCase{2, 2, {u"$3"_s, u"$2"_s}},
                                           PageCase{4, 2, {u"$1"_s}}, PageCase{5, 2, {}}, PageCase{0, 0, {}},
                                           PageCase{-3, 1, {u"$5"_s}},
                                           PageCase{0, 100, {u"$5"_s, u"$4"_s, u"$3"_s, u"$2"_s, u"$1"_s}}),
                         [](const auto& info) {
                             const auto& param = info.param;
                             return "Offset" + std::string(param.offset < 0 ? "Minus" : "")
                                 + std::to_string(std::abs(param.offset)) + "Limit" + std::to_string(param.limit);
                         });

// Newest first: $m1 (message), $s (state), $r (reaction), $m2 (message), $x (custom).
struct NewestOfTypesCase
{
    const char* name;
    QSet<QString> types;
    int scanLimit;
    QString expected; // empty: none
};

class NewestOfTypes : public EventStoreTest, public ::testing::WithParamInterface<NewestOfTypesCase>
{};

TEST_P(NewestOfTypes, PicksTheNewestOfTheTypesWithinTheScan)
{
    auto reaction = message("$r", 3);
    reaction["type"] = "m.reaction";
    auto custom = message("$x", 1);
    custom["type"] = "org.example.custom";
    events().appendEvents(kRoom, nlohmann::json::array({custom, message("$m2", 2), reaction,
                                                         stateEvent("m.room.topic", "", {{"topic", "t"}}),
                                                         message("$m1", 5)}));
    events().appendEvent(u"!other:x"_s, message("$o", 9));
    const auto& param = GetParam();
    const auto found = reopen().events().newestOfTypes(kRoom, param.types, param.scanLimit);
    if (param.expected.isEmpty()) {
        EXPECT_FALSE(found.has_value());
        return;
    }
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->eventId, param.expected);
    EXPECT_EQ(found->event.value("event_id", ""), param.expected.toStdString()); // the JSON of that very row
}

INSTANTIATE_TEST_SUITE_P(
    Table, NewestOfTypes,
    ::testing::Values(NewestOfTypesCase{"NewestMatches", {u"m.room.message"_s}, 15, u"$m1"_s},
                      NewestOfTypesCase{"SkipsOtherTypes", {u"m.reaction"_s}, 15, u"$r"_s},
                      NewestOfTypesCase{"OldestWithinTheScan", {u"org.example.custom"_s}, 5, u"$x"_s},
                      NewestOfTypesCase{"BeyondTheScan", {u"org.example.custom"_s}, 4, {}},
                      NewestOfTypesCase{"NoTypeMatches", {u"m.sticker"_s}, 15, {}},
                      NewestOfTypesCase{"NoTypesGiven", {}, 15, {}},
                      NewestOfTypesCase{"NothingScanned", {u"m.room.message"_s}, 0, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EventStoreTest, LatestGivesTheNewestEvents)
{
    events().appendEvents(kRoom, numberedMessages(20));
    const auto latest = events().latest(kRoom, 15);
    ASSERT_EQ(latest.size(), 15u);
    EXPECT_EQ(latest.front().eventId, u"$20"_s);
    EXPECT_EQ(latest.back().eventId, u"$6"_s);
}

TEST_F(EventStoreTest, EventByIdCarriesItsColumnsAndJson)
{
    auto reply = message("$reply", 1234, "in thread", "@bob:x");
    reply["content"]["m.relates_to"] = {{"rel_type", "m.thread"}, {"event_id", "$root"}, {"is_falling_back", true}};
    reply["unsigned"] = {{"transaction_id", "txn-7"}, {"age", 10}};
    events().appendEvent(kRoom, reply);

    const auto stored = reopen().events().event(kRoom, u"$reply"_s);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->roomId, kRoom);
    EXPECT_EQ(stored->type, u"m.room.message"_s);
    EXPECT_EQ(stored->sender, u"@bob:x"_s);
    EXPECT_EQ(stored->originServerTs, 1234);
    EXPECT_FALSE(stored->stateKey.has_value());
    EXPECT_EQ(stored->relationType, u"m.thread"_s);
    EXPECT_EQ(stored->relationTarget, u"$root"_s);
    EXPECT_EQ(stored->threadRoot, u"$root"_s);
    EXPECT_EQ(stored->transactionId, u"txn-7"_s);
    EXPECT_EQ(stored->status, EventStatus::Synced);
    EXPECT_EQ(stored->event, reply);
    EXPECT_FALSE(events().event(kRoom, u"$missing"_s).has_value());
    EXPECT_FALSE(events().event(u"!other:x"_s, u"$reply"_s).has_value());
}

TEST_F(EventStoreTest, ReplayedEventsAreNeitherDuplicatedNorMoved)
{
    events().appendEvents(kRoom, numberedMessages(3));
    auto replay = nlohmann::json::array({message("$2", 1002, "edited copy"), message("$4", 1004)});
    EXPECT_EQ(events().appendEvents(kRoom, replay), 2);
    EXPECT_EQ(idsOf(events().page(kRoom, 0, 10)), (QStringList{u"$4"_s, u"$3"_s, u"$2"_s, u"$1"_s}));
    EXPECT_EQ(events().event(kRoom, u"$2"_s)->event["content"]["body"], "edited copy");
}

TEST_F(EventStoreTest, ReplaceKeepsThePlaceAndTheStatus)
{
    events().appendEvents(kRoom, numberedMessages(3));
    auto decrypted = message("$2", 1002, "decrypted body");
    EXPECT_TRUE(events().replaceEvent(kRoom, u"$2"_s, decrypted));
    const auto page = reopen().events().page(kRoom, 0, 10);
    EXPECT_EQ(idsOf(page), (QStringList{u"$3"_s, u"$2"_s, u"$1"_s}));
    EXPECT_EQ(page[1].event, decrypted);
    EXPECT_EQ(page[1].status, EventStatus::Synced);
    EXPECT_FALSE(events().replaceEvent(kRoom, u"$missing"_s, message("$missing", 1)));
}

TEST_F(EventStoreTest, RedactedCopyReplacesTheOriginal)
{
    events().appendEvents(kRoom, numberedMessages(2));
    const nlohmann::json redaction = {{"event_id", "$r"},        {"type", "m.room.redaction"},
                                      {"redacts", "$1"},         {"sender", "@alice:example.org"},
                                      {"origin_server_ts", 2000}, {"content", {{"reason", "spam"}}}};
    events().appendEvent(kRoom, redaction);
    auto redacted = message("$1", 1001);
    redacted["content"] = nlohmann::json::object();
    redacted["unsigned"]["redacted_because"] = redaction;
    ASSERT_TRUE(events().replaceEvent(kRoom, u"$1"_s, redacted));

    auto& reopened = reopen().events();
    EXPECT_EQ(reopened.event(kRoom, u"$1"_s)->event["content"], nlohmann::json::object());
    EXPECT_EQ(reopened.event(kRoom, u"$r"_s)->event, redaction);
    EXPECT_EQ(idsOf(reopened.page(kRoom, 0, 10)), (QStringList{u"$r"_s, u"$2"_s, u"$1"_s}));
}

TEST_F(EventStoreTest, LocalEchoTakesItsServerIdInPlace)
{
    events().appendEvent(kRoom, message("$1", 1));
    events().appendEvent(kRoom, withTransaction(message("txn-1", 2, "mine"), "txn-1"), EventStatus::Sending);
    EXPECT_EQ(events().eventByTransactionId(kRoom, u"txn-1"_s)->status, EventStatus::Sending);

    EXPECT_TRUE(events().replaceEvent(kRoom, u"txn-1"_s, withTransaction(message("$sent", 2, "mine"), "txn-1"),
                                      EventStatus::Sent));
    events().appendEvent(kRoom, message("$3", 3));
    EXPECT_EQ(idsOf(events().page(kRoom, 0, 10)), (QStringList{u"$3"_s, u"$sent"_s, u"$1"_s}));
    EXPECT_FALSE(events().event(kRoom, u"txn-1"_s).has_value());
    EXPECT_EQ(events().event(kRoom, u"$sent"_s)->status, EventStatus::Sent);
}

TEST_F(EventStoreTest, ReplacingAnEchoWhoseServerCopyIsStoredLeavesOneEvent)
{
    events().appendEvent(kRoom, withTransaction(message("txn-1", 1, "mine"), "txn-1"), EventStatus::Sending);
    // The sync copy came before the send's answer; it is stored apart because its id differs.
    events().appendEvent(kRoom, message("$sent", 2, "mine"), EventStatus::Synced);
    EXPECT_TRUE(events().replaceEvent(kRoom, u"txn-1"_s, message("$sent", 2, "mine"), EventStatus::Sent));
    EXPECT_EQ(idsOf(events().page(kRoom, 0, 10)), QStringList{u"$sent"_s});
}

TEST_F(EventStoreTest, SyncedEventWithTheTransactionIdReplacesTheEcho)
{
    events().appendEvent(kRoom, withTransaction(message("txn-1", 1, "mine"), "txn-1"), EventStatus::Sending);
    events().appendEvent(kRoom, message("$other", 2));
    events().appendEvent(kRoom, withTransaction(message("$mine", 3, "mine"), "txn-1"));

    const auto page = reopen().events().page(kRoom, 0, 10);
    EXPECT_EQ(idsOf(page), (QStringList{u"$mine"_s, u"$other"_s}));
    EXPECT_EQ(page.front().status, EventStatus::Synced);
    EXPECT_EQ(page.front().transactionId, u"txn-1"_s);
}

TEST_F(EventStoreTest, HistoryGoesBeforeEverythingStored)
{
    events().appendEvents(kRoom, numberedMessages(2));
    events().appendEvent(u"!other:x"_s, message("$o", 1));
    // Back-pagination gives the newest first; "$1" is already stored and stays where it is.
    auto older = nlohmann::json::array({message("$1", 1001, "server copy"), message("$0", 1000), message("$-1", 999)});
    EXPECT_EQ(events().storeHistory(kRoom, older), 2);
    EXPECT_TRUE(events().storeHistoryEvent(kRoom, message("$-2", 998)));
    events().appendEvent(kRoom, message("$3", 1003));

    auto& reopened = reopen().events();
    EXPECT_EQ(idsOf(reopened.page(kRoom, 0, 10)),
              (QStringList{u"$3"_s, u"$2"_s, u"$1"_s, u"$0"_s, u"$-1"_s, u"$-2"_s}));
    EXPECT_EQ(reopened.event(kRoom, u"$1"_s)->event["content"]["body"], "hello");
    EXPECT_EQ(idsOf(reopened.page(u"!other:x"_s, 0, 10)), QStringList{u"$o"_s});
}

TEST_F(EventStoreTest, DetachedCopiesAreFoundByIdButTakeNoPlaceInTheTimeline)
{
    events().appendEvents(kRoom, numberedMessages(2));
    auto reply = message("$thread-reply", 500, "in a thread");
    reply["content"]["m.relates_to"] = {{"rel_type", "m.thread"}, {"event_id", "$1"}};
    EXPECT_TRUE(events().storeDetachedEvent(kRoom, reply));
    // The timeline's own copy wins: nothing detached is written for it.
    EXPECT_FALSE(events().storeDetachedEvent(kRoom, message("$2", 1002, "another copy")));
    events().appendEvent(kRoom, message("$3", 1003));
    EXPECT_EQ(events().storeHistory(kRoom, nlohmann::json::array({message("$0", 1000)})), 1);

    auto& reopened = reopen().events();
    EXPECT_EQ(idsOf(reopened.page(kRoom, 0, 10)), (QStringList{u"$3"_s, u"$2"_s, u"$1"_s, u"$0"_s}));
    const auto found = reopened.event(kRoom, u"$thread-reply"_s);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->event, reply);
    EXPECT_EQ(found->threadRoot, u"$1"_s);
    EXPECT_TRUE(reopened.threadEvents(kRoom, u"$1"_s, 0, 10).empty());
    EXPECT_EQ(reopened.event(kRoom, u"$2"_s)->event["content"]["body"], "hello");
    EXPECT_FALSE(reopened.event(u"!other:x"_s, u"$thread-reply"_s));
}

TEST_F(EventStoreTest, ADetachedCopyGoesWithARedactionAndWithItsRoom)
{
    EXPECT_TRUE(events().storeDetachedEvent(kRoom, message("$a", 1)));
    EXPECT_TRUE(events().storeDetachedEvent(kRoom, message("$b", 2)));
    auto redacted = message("$a", 1);
    redacted["content"] = nlohmann::json::object();
    events().replaceEvent(kRoom, u"$a"_s, redacted);
    EXPECT_FALSE(events().event(kRoom, u"$a"_s));
    store().forgetRoom(kRoom);
    EXPECT_FALSE(reopen().events().event(kRoom, u"$b"_s));
}

TEST_F(EventStoreTest, HistoryOfAnEmptyRoomCanBeFollowedBySync)
{
    EXPECT_TRUE(events().storeHistoryEvent(kRoom, message("$old", 1)));
    events().appendEvent(kRoom, message("$new", 2));
    EXPECT_EQ(idsOf(events().page(kRoom, 0, 10)), (QStringList{u"$new"_s, u"$old"_s}));
}

TEST_F(EventStoreTest, CustomTypesAndStateEventsAreKept)
{
    const nlohmann::json post = {{"event_id", "$post"},  {"type", "app.social.post"},
                                 {"sender", "@a:x"},     {"origin_server_ts", 5},
                                 {"content", {{"text", "hi"}, {"extra", {1, 2, 3}}}}};
    auto topic = stateEvent("m.room.topic", "", {{"topic", ""}});
    events().appendEvents(kRoom, nlohmann::json::array({post, topic}));
    auto& reopened = reopen().events();
    EXPECT_EQ(reopened.event(kRoom, u"$post"_s)->event, post);
    const auto storedTopic = reopened.event(kRoom, u"$m.room.topic/"_s);
    ASSERT_TRUE(storedTopic);
    EXPECT_EQ(storedTopic->stateKey, u""_s);
}

TEST_F(EventStoreTest, RelatedEventsAreFoundByTargetAndType)
{
    auto relating = [](const std::string& id, const std::string& relType, const std::string& target) {
        auto event = message(id, 1);
        event["content"]["m.relates_to"] = {{"rel_type", relType}, {"event_id", target}, {"key", "👍"}};
        return event;
    };
    events().appendEvents(kRoom, nlohmann::json::array({message("$root", 1), relating("$like", "m.annotation", "$root"),
                                                        relating("$edit", "m.replace", "$root"),
                                                        relating("$t1", "m.thread", "$root"),
                                                        relating("$t2", "m.thread", "$root"),
                                                        relating("$elsewhere", "m.annotation", "$other")}));
    auto& reopened = reopen().events();
    EXPECT_EQ(idsOf(reopened.relatedEvents(kRoom, u"$root"_s)),
              (QStringList{u"$like"_s, u"$edit"_s, u"$t1"_s, u"$t2"_s}));
    EXPECT_EQ(idsOf(reopened.relatedEvents(kRoom, u"$root"_s, u"m.annotation"_s)), QStringList{u"$like"_s});
    EXPECT_EQ(idsOf(reopened.threadEvents(kRoom, u"$root"_s, 0, 10)), (QStringList{u"$t2"_s, u"$t1"_s}));
    EXPECT_EQ(idsOf(reopened.threadEvents(kRoom, u"$root"_s, 1, 10)), QStringList{u"$t1"_s});
}

TEST_F(EventStoreTest, RemoveDeletesOneEvent)
{
    events().appendEvents(kRoom, numberedMessages(2));
    EXPECT_TRUE(events().removeEvent(kRoom, u"$1"_s));
    EXPECT_FALSE(events().removeEvent(kRoom, u"$1"_s));
    EXPECT_EQ(idsOf(events().page(kRoom, 0, 10)), QStringList{u"$2"_s});
}

} // namespace
} // namespace matrix::test
