#include "store_test_fixture.h"

#include <cstdint>
#include <limits>
#include <ostream>

using namespace Qt::StringLiterals;

namespace matrix::test {
namespace {

const auto kMalformedRoom = u"!room:x"_s;

struct MalformedEventCase
{
    const char* name;
    nlohmann::json event;
    bool stored;
};

void PrintTo(const MalformedEventCase& param, std::ostream* out)
{
    *out << param.name;
}

// A well-formed message with one member replaced (or removed, for a null value).
nlohmann::json messageWith(const char* key, nlohmann::json value)
{
    auto event = message("$e", 7);
    if (value.is_null())
        event.erase(key);
    else
        event[key] = std::move(value);
    return event;
}

using MalformedInput = StoreTest;

class MalformedEvent : public StoreTest, public ::testing::WithParamInterface<MalformedEventCase>
{};

TEST_P(MalformedEvent, IsStoredOnlyWhenItHasAnIdAndAType)
{
    const auto& param = GetParam();
    EXPECT_EQ(store().events().appendEvent(kMalformedRoom, param.event), param.stored);
    EXPECT_EQ(store().events().storeHistoryEvent(u"!history:x"_s, param.event), param.stored);
    // Among valid neighbours, only the malformed one is left out.
    const auto batch = nlohmann::json::array({message("$before", 1), param.event, message("$after", 2)});
    EXPECT_EQ(store().events().appendEvents(u"!batch:x"_s, batch), param.stored ? 3 : 2);

    const auto events = reopen().events().page(kMalformedRoom, 0, 10);
    ASSERT_EQ(events.size(), param.stored ? 1u : 0u);
    if (param.stored) {
        EXPECT_EQ(events.front().eventId, u"$e"_s);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, MalformedEvent,
    ::testing::Values(
        MalformedEventCase{"NotAnObject", "m.room.message", false},
        MalformedEventCase{"Array", nlohmann::json::array({"$e", "m.room.message"}), false},
        MalformedEventCase{"Null", nullptr, false},
        MalformedEventCase{"NoEventId", messageWith("event_id", nullptr), false},
        MalformedEventCase{"NumericEventId", messageWith("event_id", 12), false},
        MalformedEventCase{"EmptyEventId", messageWith("event_id", ""), false},
        MalformedEventCase{"NoType", messageWith("type", nullptr), false},
        MalformedEventCase{"ObjectType", messageWith("type", nlohmann::json::object()), false},
        MalformedEventCase{"TextTimestamp", messageWith("origin_server_ts", "yesterday"), true},
        MalformedEventCase{"HugeTimestamp", messageWith("origin_server_ts", std::numeric_limits<std::uint64_t>::max()), true},
        MalformedEventCase{"FloatTimestamp", messageWith("origin_server_ts", 1e300), true},
        MalformedEventCase{"NumericSender", messageWith("sender", 5), true},
        MalformedEventCase{"ContentNotAnObject", messageWith("content", "text"), true},
        MalformedEventCase{"RelationNotAnObject", messageWith("content", {{"m.relates_to", "$x"}}), true},
        MalformedEventCase{"RelationOfWrongTypes",
                           messageWith("content", {{"m.relates_to", {{"rel_type", 1}, {"event_id", {"$x"}}}}}), true},
        MalformedEventCase{"UnsignedArray", messageWith("unsigned", nlohmann::json::array({1})), true},
        MalformedEventCase{"NumericTransactionId", messageWith("unsigned", {{"transaction_id", 4}}), true},
        MalformedEventCase{"NumericStateKey", messageWith("state_key", 3), true},
        MalformedEventCase{"InvalidUtf8Body", messageWith("content", {{"body", "caf\xc3"}}), true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MalformedInput, MalformedFieldsAreReadAsAbsent)
{
    auto event = message("$e", 7);
    event["origin_server_ts"] = std::numeric_limits<std::uint64_t>::max();
    event["sender"] = nlohmann::json::array();
    event["state_key"] = 3;
    event["content"] = {{"m.relates_to", {{"rel_type", 1}, {"event_id", "$x"}}}, {"body", "caf\xc3"}};
    event["unsigned"] = {{"transaction_id", 4}};
    ASSERT_TRUE(store().events().appendEvent(kMalformedRoom, event));

    const auto stored = reopen().events().event(kMalformedRoom, u"$e"_s);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->originServerTs, 0);
    EXPECT_TRUE(stored->sender.isEmpty());
    EXPECT_FALSE(stored->stateKey.has_value());
    EXPECT_TRUE(stored->relationType.isEmpty());
    EXPECT_EQ(stored->relationTarget, u"$x"_s);
    EXPECT_TRUE(stored->threadRoot.isEmpty());
    EXPECT_TRUE(stored->transactionId.isEmpty());
    EXPECT_EQ(stored->event["content"]["body"], "caf\xef\xbf\xbd"); // the broken byte became U+FFFD
}

TEST_F(MalformedInput, MalformedStateIsRefused)
{
    const auto states = nlohmann::json::array({
        {{"type", "m.room.name"}, {"content", {{"name", "no state key"}}}},
        {{"type", "m.room.name"}, {"state_key", 0}, {"content", nlohmann::json::object()}},
        {{"state_key", ""}, {"content", nlohmann::json::object()}},
        "m.room.name",
        {{"type", "m.room.topic"}, {"state_key", ""}, {"content", "not an object"}},
    });
    EXPECT_EQ(store().rooms().putStates(kMalformedRoom, states), 1);
    EXPECT_EQ(store().rooms().putStates(kMalformedRoom, {{"type", "m.room.name"}, {"state_key", ""}}), 0);
    EXPECT_EQ(store().rooms().setInviteState(kMalformedRoom, "not a list"), 0);
    EXPECT_FALSE(store().rooms().putState({}, stateEvent("m.room.name", "", nlohmann::json::object())));

    const auto state = reopen().rooms().roomState(kMalformedRoom);
    ASSERT_EQ(state.size(), 1u);
    EXPECT_EQ(state.front().type, u"m.room.topic"_s);
    EXPECT_EQ(state.front().content(), nlohmann::json::object());
}

TEST_F(MalformedInput, MalformedReceiptsAreSkipped)
{
    const nlohmann::json content = {
        {"$good", {{"m.read", {{"@bob:x", {{"ts", 5}}}}}}},
        {"$typesNotAnObject", nlohmann::json::array({"m.read"})},
        {"$usersNotAnObject", {{"m.read", "@bob:x"}}},
        {"$emptyUser", {{"m.read", {{"", {{"ts", 1}}}}}}},
        {"$dataNotAnObject", {{"m.read", {{"@carol:x", "now"}}}}},
        {"$badTs", {{"m.read.private", {{"@dave:x", {{"ts", "soon"}, {"thread_id", 9}}}}}}},
    };
    const auto stored = store().receipts().putReceiptContent(kMalformedRoom, content);
    EXPECT_EQ(stored.size(), 3u);
    EXPECT_TRUE(store().receipts().putReceiptContent(kMalformedRoom, "m.read").empty());

    auto& receipts = reopen().receipts();
    EXPECT_EQ(receipts.forRoom(kMalformedRoom).size(), 3u);
    EXPECT_EQ(receipts.get(kMalformedRoom, u"@carol:x"_s, u"m.read"_s)->ts, 0);
    EXPECT_EQ(receipts.get(kMalformedRoom, u"@dave:x"_s, u"m.read.private"_s)->eventId, u"$badTs"_s);
}

TEST_F(MalformedInput, MalformedAccountDataAndRoomsAreRefused)
{
    auto& data = store().accountData();
    EXPECT_FALSE(data.put(u"m.direct"_s, nlohmann::json::array()));
    EXPECT_FALSE(data.put(u"m.direct"_s, "text"));
    EXPECT_FALSE(data.put({}, nlohmann::json::object()));
    EXPECT_FALSE(data.putForRoom(kMalformedRoom, u"m.tag"_s, 5));
    EXPECT_FALSE(data.putForRoom({}, u"m.tag"_s, nlohmann::json::object()));
    EXPECT_FALSE(store().rooms().update({QString(), Membership::Join}));
    EXPECT_EQ(store().events().appendEvents({}, nlohmann::json::array({message("$e", 1)})), 0);

    reopen();
    EXPECT_TRUE(store().accountData().all().empty());
    EXPECT_TRUE(store().accountData().allRooms().empty());
    EXPECT_TRUE(store().rooms().rooms().empty());
}

} // namespace
} // namespace matrix::test
