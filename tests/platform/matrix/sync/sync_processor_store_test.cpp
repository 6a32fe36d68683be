// SyncProcessor and what the store keeps across a restart: forgotten rooms stay forgotten until they come back,
// and room events are kept as the text the server sent.
#include "platform/db/database.h"

#include "tests/platform/matrix/sync/sync_test_fixture.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using nlohmann::json;

namespace {

using matrix::Event;
using matrix::Membership;
using namespace matrix::test;

using SyncProcessorStoreTest = SyncTest;

// The same across a restart: the store remembers the forgotten room until a join brings it back.
TEST_F(SyncProcessorStoreTest, ForgottenRoomStaysGoneAfterARestartUntilJoinedAgain)
{
    process(joinResponse("s1", "!r:x", joinedRoom(createdRoomState(), json::array({message("$m", 1)}))));
    store().forgetRoom(kRoom);
    reopen();
    rebuild();
    const json leave = {{"next_batch", "s2"}, {"rooms", {{"leave", {{"!r:x", joinedRoom(json::array(),
        json::array({member("@me:x", "leave", "Me")}))}}}}}};

    process(leave);
    EXPECT_FALSE(room(kRoom));
    EXPECT_FALSE(store().rooms().room(kRoom).has_value());

    process(joinResponse("s3", "!r:x", joinedRoom(createdRoomState(), json::array({message("$back", 3)}))));
    ASSERT_TRUE(room(kRoom));
    EXPECT_EQ(room(kRoom)->membership(), Membership::Join);
    EXPECT_TRUE(store().forgottenRooms().isEmpty());
    reopen();
    rebuild();
    process(leave);
    EXPECT_EQ(room(kRoom)->membership(), Membership::Leave);
}

// What the store keeps of a room event is its text as the server sent it, not a new serialisation; events the
// processor changed (here redacted within the same timeline) are written out anew.
TEST_F(SyncProcessorStoreTest, RoomEventsAreStoredAsTheirReceivedText)
{
    const std::string message = R"({"event_id": "$m", "type": "m.room.message", "sender": "@alice:x",
        "origin_server_ts": 2, "content": {"body": "caf\u00e9 \ud83d\udc4d", "msgtype": "m.text"}})";
    const std::string name = R"({"type":"m.room.name", "state_key":"", "event_id":"$n", "sender":"@me:x",
        "origin_server_ts":1, "content":{"name":"Caf\u00e9"}})";
    const std::string gone = R"({"event_id": "$gone", "type": "m.room.message", "sender": "@alice:x",
        "origin_server_ts": 3, "content": {"body": "oops"}})";
    const std::string redaction = R"({"event_id": "$red", "type": "m.room.redaction", "sender": "@alice:x",
        "origin_server_ts": 4, "redacts": "$gone", "content": {}})";
    const std::string body = R"({"next_batch": "s1", "rooms": {"join": {"!r:x": {"state": {"events": [)" + name
        + R"(]}, "timeline": {"events": [)" + message + "," + gone + "," + redaction + "]}}}}}";
    processor_->process(json::parse(body), body);

    auto db = zv::platform::db::Database::open(path());
    const auto storedText = [&](const QString& sql) {
        auto statement = db.prepare(sql);
        return statement.step() ? statement.columnString(0) : std::string();
    };
    EXPECT_EQ(storedText(u"SELECT json FROM events WHERE event_id = '$m'"_s), message);
    EXPECT_EQ(storedText(u"SELECT json FROM room_state WHERE type = 'm.room.name'"_s), name);
    EXPECT_EQ(storedText(u"SELECT json FROM events WHERE event_id = '$red'"_s), redaction);
    const auto redacted = storedText(u"SELECT json FROM events WHERE event_id = '$gone'"_s);
    EXPECT_NE(redacted, gone);
    EXPECT_TRUE(Event(json::parse(redacted)).isRedacted());
    EXPECT_EQ(store().events().event(kRoom, u"$m"_s)->event, json::parse(message));
    EXPECT_EQ(room(kRoom)->name(), u"Café"_s);
}

} // namespace
