// SyncProcessor and what the store keeps across a restart: forgotten rooms stay forgotten until they come back,
// and room events are kept as the text the server sent.
#include "platform/db/database.h"
#include "platform/matrix/model/room.h"

#include "tests/platform/matrix/known_keys.h"
#include "tests/platform/matrix/sync/sync_test_fixture.h"
#include "tests/support/plaintext_scan.h"

#include <QFileInfo>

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

json text(const std::string& body)
{
    return {{"msgtype", "m.text"}, {"body", body}};
}

// A device that learns keys from the to-device events of a response (type "test.room_key", the event id and
// body the key opens), as room keys arrive.
class KeysOverToDevice : public KnownKeys
{
public:
    json processToDevice(const json& events) override
    {
        for (const json& event : events) {
            if (event.value("type", "") == "test.room_key")
                learn(event["content"]["event_id"].get<std::string>(), "m.room.message",
                      text(event["content"]["body"].get<std::string>()));
        }
        return events;
    }
};

// Keys and the messages they open often come in the same response (an initial sync): the timeline is decrypted
// once the device traffic went through, so the messages arrive clear.
TEST_F(SyncProcessorStoreTest, RoomKeysOfTheSameResponseOpenItsTimeline)
{
    KeysOverToDevice keys;
    rebuild(&keys);
    json response = joinResponse("s1", "!r:x", joinedRoom(createdRoomState(), json::array({encryptedEvent("$k", 1)})));
    response["to_device"] = {{"events", {{{"type", "test.room_key"}, {"sender", "@alice:x"},
                                          {"content", {{"event_id", "$k"}, {"body", "opened at once"}}}}}}};
    process(response);
    ASSERT_EQ(record_.timeline.size(), 1u);
    EXPECT_EQ(record_.timeline[0].second.body(), u"opened at once"_s);
    EXPECT_EQ(room(kRoom)->lastEvent()->body(), u"opened at once"_s);
}

// Device traffic whose handling stores an Olm session that moved on, then dies before it takes the room key the
// message carried (the process was killed): none of it stays stored, so that the same message, delivered again
// by the server after the restart, still decrypts.
class DiesInTheMiddleOfDeviceTraffic : public matrix::EncryptionHook
{
public:
    explicit DiesInTheMiddleOfDeviceTraffic(matrix::MatrixStore& store)
        : store_(store)
    {
    }

    nlohmann::json processToDevice(const nlohmann::json& events) override
    {
        store_.crypto().putOlmSession({u"c2VuZGVy"_s, u"session"_s, QByteArray("moved on"), 1});
        throw std::runtime_error("the process died");
        return events;
    }

private:
    matrix::MatrixStore& store_;
};

TEST_F(SyncProcessorStoreTest, DeviceTrafficIsStoredWholeOrNotAtAll)
{
    DiesInTheMiddleOfDeviceTraffic dying(store());
    rebuild(&dying);
    json response = joinResponse("s1", "!r:x", joinedRoom(createdRoomState(), json::array({message("$m", 1)})));
    response["to_device"] = {{"events", {{{"type", "m.room.encrypted"}, {"sender", "@alice:x"},
                                          {"content", {{"algorithm", "m.olm.v1.curve25519-aes-sha2"}}}}}}};
    EXPECT_THROW(process(response), std::runtime_error);

    reopen();
    EXPECT_FALSE(store().crypto().hasOlmSession(u"c2VuZGVy"_s));
    EXPECT_TRUE(store().syncToken().isEmpty());
}

// The store keeps encrypted events exactly as the server sent them (a redacted one as its redacted form); the
// clear copies reach the listeners and the room only, and after a restart the room reads its last event from
// the store again, decrypted once it can be. A reaction never stands for the room, whether or not it decrypts.
TEST_F(SyncProcessorStoreTest, EncryptedEventsStayEncryptedInTheFileAndDecryptInMemory)
{
    auto keys = std::make_shared<KnownKeys>();
    keys->learn("$e1", "m.room.message", text("marker-one secret words"));
    keys->learn("$e4", "m.room.message", text("marker-four later redacted"));
    keys->learn("$e2", "m.reaction", json::object());
    rebuild(keys.get());
    const json reaction = {{"rel_type", "m.annotation"}, {"event_id", "$e1"}, {"key", "👍"}};
    const json redaction = {{"event_id", "$r4"}, {"type", "m.room.redaction"}, {"sender", "@alice:x"},
                            {"origin_server_ts", 4}, {"redacts", "$e4"}, {"content", json::object()}};
    const json timeline = json::array({encryptedEvent("$e1", 1), encryptedEvent("$e4", 4), redaction,
                                       encryptedEvent("$e3", 5), encryptedEvent("$e2", 7, reaction)});
    process(joinResponse("s1", "!r:x", joinedRoom(createdRoomState(), timeline)));

    for (const json& event : timeline) {
        const auto stored = store().events().event(kRoom, QString::fromStdString(event["event_id"]));
        ASSERT_TRUE(stored);
        if (event["event_id"] == "$e4") {
            EXPECT_EQ(stored->type, u"m.room.encrypted"_s);
            EXPECT_TRUE(Event(stored->event).isRedacted());
        } else {
            EXPECT_EQ(stored->event, event);
        }
    }
    const auto announced = [&](const char* id) {
        for (const auto& [roomId, event] : record_.timeline) {
            if (event.id() == QLatin1String(id))
                return event;
        }
        return Event();
    };
    EXPECT_EQ(announced("$e1").body(), u"marker-one secret words"_s);
    EXPECT_EQ(announced("$e1").original(), timeline[0]);
    EXPECT_TRUE(announced("$e4").isRedacted());
    EXPECT_FALSE(announced("$e4").isDecrypted());
    EXPECT_EQ(announced("$e2").type(), u"m.reaction"_s);
    // The reaction is the newest event; the newest that stands for the room did not decrypt.
    EXPECT_EQ(room(kRoom)->lastEvent()->id(), u"$e3"_s);
    QStringList scanned;
    std::vector<zv::test::Needle> needles;
    for (const char* marker : {"marker-one", "marker-four"})
        for (auto& needle : zv::test::textNeedles(QString::fromLatin1(marker)))
            needles.push_back(std::move(needle));
    EXPECT_TRUE(zv::test::findPlaintext({QFileInfo(path()).absolutePath()}, needles, &scanned).empty());
    EXPECT_TRUE(scanned.contains(path() + u"-wal"_s)) << "the log holds the response until a checkpoint";

    // Ordering rooms by activity reads the time alone: nothing is decrypted for it.
    rebuild();
    rooms().context()->decryptor = keys;
    const int decryptions = keys->decryptions();
    EXPECT_EQ(room(kRoom)->lastEventTime(), 5);
    EXPECT_EQ(keys->decryptions(), decryptions);

    // A restart before the encryption is back: the room list shows the stored event still encrypted. Keys for it
    // arrive: the room reads its last event again, now clear.
    rebuild();
    EXPECT_EQ(room(kRoom)->lastEvent()->id(), u"$e3"_s);
    EXPECT_TRUE(matrix::isUndecrypted(*room(kRoom)->lastEvent()));
    keys->learn("$e3", "m.room.message", text("marker-three"));
    rooms().context()->decryptor = keys;
    ++rooms().context()->decryptionGeneration;
    const auto last = room(kRoom)->lastEvent();
    EXPECT_TRUE(last->isDecrypted());
    EXPECT_EQ(last->body(), u"marker-three"_s);
    EXPECT_EQ(last->original(), timeline[3]);
}

} // namespace
