// SyncProcessor over a real store: recorded and handwritten /sync responses in, store rows, rooms and signals out.
#include "tests/platform/matrix/sync/sync_test_fixture.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using nlohmann::json;

namespace {

using matrix::Event;
using matrix::Membership;
using namespace matrix::test;

// The created room's state, with me at power level 100.
json roomState()
{
    json state = createdRoomState();
    state.push_back(stateEvent("m.room.power_levels", "", {{"users", {{"@me:x", 100}}}}, "@me:x"));
    return state;
}

class SyncProcessorTest : public matrix::test::SyncTest
{
protected:
    int storedEvents(const QString& roomId = kRoom) { return static_cast<int>(store().events().page(roomId, 0, 1000).size()); }
};

TEST_F(SyncProcessorTest, JoinedRoomIsStoredAndAnnouncedInOrder)
{
    auto room = joinedRoom(roomState(), json::array({message("$m1", 1), message("$m2", 2), message("$m3", 3, "last")}));
    room["summary"] = {{"m.heroes", {"@alice:x"}}, {"m.joined_member_count", 2}, {"m.invited_member_count", 0}};
    room["unread_notifications"] = {{"notification_count", 2}, {"highlight_count", 1}};
    const auto summary = process(joinResponse("s1", "!r:x", room));

    EXPECT_EQ(summary.nextBatch, u"s1"_s);
    EXPECT_EQ(summary.joined, QStringList({kRoom}));
    EXPECT_EQ(summary.newTimelineEvents, 3);
    EXPECT_EQ(store().syncToken(), u"s1"_s);
    const auto record = store().rooms().room(kRoom);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->membership, Membership::Join);
    EXPECT_EQ(record->joinedMemberCount, 2);
    EXPECT_EQ(record->prevBatch, u"p0"_s);
    EXPECT_EQ(storedEvents(), 3);
    EXPECT_TRUE(store().rooms().state(kRoom, u"m.room.member"_s, u"@alice:x"_s).has_value());

    const auto inMemory = this->room(kRoom);
    ASSERT_TRUE(inMemory);
    EXPECT_EQ(inMemory->displayName(), u"Alice"_s);
    EXPECT_EQ(inMemory->notificationCount(), 2);
    EXPECT_EQ(inMemory->highlightCount(), 1);
    EXPECT_EQ(inMemory->ownPowerLevel(), 100);
    EXPECT_EQ(inMemory->lastEvent()->id(), u"$m3"_s);

    EXPECT_EQ(record_.order, QStringList({u"membership"_s, u"state"_s, u"state"_s, u"state"_s, u"state"_s,
                                          u"timeline"_s, u"timeline"_s, u"timeline"_s, u"update"_s}));
    ASSERT_EQ(record_.memberships.size(), 1u);
    EXPECT_EQ(std::get<2>(record_.memberships[0]), std::nullopt);
    EXPECT_EQ(record_.timeline[2].second.body(), u"last"_s);
    EXPECT_EQ(record_.timeline[2].first, kRoom);

    // A restart shows the room from the store before any sync.
    rebuild();
    EXPECT_EQ(this->room(kRoom)->displayName(), u"Alice"_s);
    EXPECT_EQ(this->room(kRoom)->lastEvent()->id(), u"$m3"_s);
}

TEST_F(SyncProcessorTest, InviteKeepsStrippedStateUntilJoined)
{
    process(R"({"next_batch": "s1", "rooms": {"invite": {"!r:x": {"invite_state": {"events": [
        {"type": "m.room.name", "state_key": "", "sender": "@host:x", "content": {"name": "Offsite"}},
        {"type": "m.room.member", "state_key": "@me:x", "sender": "@host:x", "content": {"membership": "invite"}},
        {"type": "m.room.member", "state_key": "@host:x", "sender": "@host:x", "content": {"membership": "join"}},
        {"type": "broken", "content": {}}]}}}}})");
    auto invited = room(kRoom);
    ASSERT_TRUE(invited);
    EXPECT_EQ(invited->membership(), Membership::Invite);
    EXPECT_EQ(invited->inviter(), u"@host:x"_s);
    EXPECT_EQ(invited->displayName(), u"Offsite"_s);
    EXPECT_EQ(store().rooms().inviteState(kRoom).size(), 3u);
    EXPECT_EQ(record_.state.size(), 3u);
    rebuild();
    EXPECT_EQ(room(kRoom)->inviter(), u"@host:x"_s);

    process(joinResponse("s2", "!r:x", joinedRoom(json::array({stateEvent("m.room.name", "", {{"name", "Offsite"}})}),
                                                  json::array({member("@me:x", "join", "Me")}))));
    EXPECT_EQ(room(kRoom)->membership(), Membership::Join);
    EXPECT_TRUE(room(kRoom)->inviteState().empty());
    EXPECT_TRUE(store().rooms().inviteState(kRoom).empty());
    ASSERT_EQ(record_.memberships.size(), 1u);
    EXPECT_EQ(std::get<1>(record_.memberships[0]), Membership::Join);
    EXPECT_EQ(std::get<2>(record_.memberships[0]), Membership::Invite);
}

// The client records its own join as soon as the server confirms it; the sync that brings the joined room
// comes later and must still drop the stripped state of the invitation, in the store as in memory.
TEST_F(SyncProcessorTest, JoinRecordedBeforeItsSyncStillDropsTheInviteState)
{
    process(R"({"next_batch": "s1", "rooms": {"invite": {"!r:x": {"invite_state": {"events": [
        {"type": "m.room.name", "state_key": "", "sender": "@host:x", "content": {"name": "Offsite"}},
        {"type": "m.room.member", "state_key": "@me:x", "sender": "@host:x", "content": {"membership": "invite"}}]}}}}})");
    matrix::RoomUpdate joined;
    joined.roomId = kRoom;
    joined.membership = Membership::Join;
    store().rooms().update(joined);
    room(kRoom)->applyUpdate(joined);

    process(joinResponse("s2", "!r:x", joinedRoom(json::array({stateEvent("m.room.name", "", {{"name", "Offsite"}})}),
                                                  json::array({member("@me:x", "join", "Me")}))));
    EXPECT_EQ(room(kRoom)->membership(), Membership::Join);
    EXPECT_TRUE(room(kRoom)->inviteState().empty());
    EXPECT_TRUE(store().rooms().inviteState(kRoom).empty());
    EXPECT_EQ(room(kRoom)->displayName(), u"Offsite"_s);
}

// A forgotten room is gone from the store and the list; syncs that still carry its leave must not bring it
// back, while a new invitation does (and its later leave counts again).
TEST_F(SyncProcessorTest, ForgottenRoomStaysGoneUntilInvitedAgain)
{
    process(joinResponse("s1", "!r:x", joinedRoom(roomState(), json::array({message("$m", 1)}))));
    processor_->ignoreLeftRoom(kRoom);
    store().forgetRoom(kRoom);
    rooms().remove(kRoom);
    const char* leave = R"({"next_batch": "s2", "rooms": {"leave": {"!r:x": {"timeline": {"events": [
        {"event_id": "$leave", "type": "m.room.member", "state_key": "@me:x", "sender": "@me:x",
         "content": {"membership": "leave"}}]}}}}})";

    process(leave);
    EXPECT_FALSE(room(kRoom));
    EXPECT_FALSE(store().rooms().room(kRoom).has_value());
    EXPECT_FALSE(store().events().event(kRoom, u"$leave"_s).has_value());
    EXPECT_EQ(store().syncToken(), u"s2"_s);

    process(R"({"next_batch": "s3", "rooms": {"invite": {"!r:x": {"invite_state": {"events": [
        {"type": "m.room.member", "state_key": "@me:x", "sender": "@host:x", "content": {"membership": "invite"}}]}}}}})");
    ASSERT_TRUE(room(kRoom));
    EXPECT_EQ(room(kRoom)->membership(), Membership::Invite);
    process(leave);
    EXPECT_EQ(room(kRoom)->membership(), Membership::Leave);
}

TEST_F(SyncProcessorTest, LeaveSectionTellsLeaveFromBanAndKnocksKeepTheirState)
{
    process(joinResponse("s1", "!r:x", joinedRoom(roomState(), json::array())));
    process(R"({"next_batch": "s2", "rooms": {"leave": {"!r:x": {"timeline": {"events": [
        {"event_id": "$ban", "type": "m.room.member", "state_key": "@me:x", "sender": "@alice:x",
         "content": {"membership": "ban", "reason": "spam"}}]}},
        "!other:x": {"timeline": {"events": []}}},
        "knock": {"!knocked:x": {"knock_state": {"events": [
        {"type": "m.room.name", "state_key": "", "sender": "@host:x", "content": {"name": "Members only"}},
        {"type": "m.room.member", "state_key": "@me:x", "sender": "@me:x", "content": {"membership": "knock"}}]}}}}})");
    EXPECT_EQ(room(kRoom)->membership(), Membership::Ban);
    EXPECT_EQ(room(u"!other:x"_s)->membership(), Membership::Leave);
    EXPECT_EQ(store().rooms().room(kRoom)->membership, Membership::Ban);
    EXPECT_EQ(room(kRoom)->member(u"@me:x"_s)->membership(), Membership::Ban);
    EXPECT_EQ(rooms().joinedAndInvited().size(), 0u);
    EXPECT_EQ(room(u"!knocked:x"_s)->membership(), Membership::Knock);
    EXPECT_EQ(room(u"!knocked:x"_s)->displayName(), u"Members only"_s);
    EXPECT_EQ(store().rooms().inviteState(u"!knocked:x"_s).size(), 2u);
}

TEST_F(SyncProcessorTest, LimitedTimelineDropsTheGapAndTakesItsPrevBatch)
{
    process(joinResponse("s1", "!r:x", joinedRoom(roomState(), json::array({message("$m1", 1), message("$m2", 2)}))));
    json echo = message("txn-unsent", 3);
    echo["unsigned"] = {{"transaction_id", "txn-unsent"}};
    store().events().appendEvent(kRoom, echo, matrix::EventStatus::Error);

    // Not limited: the older prev_batch stays where paging from the stored events continues.
    process(joinResponse("s2", "!r:x", joinedRoom(json::array(), json::array({message("$m3", 4)}), false, "p-new")));
    EXPECT_EQ(store().rooms().room(kRoom)->prevBatch, u"p0"_s);
    EXPECT_EQ(storedEvents(), 4);

    process(joinResponse("s3", "!r:x", joinedRoom(json::array(), json::array({message("$m10", 10)}), true, "p-gap")));
    const auto stored = store().events().page(kRoom, 0, 10);
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].eventId, u"$m10"_s);
    EXPECT_EQ(stored[1].eventId, u"txn-unsent"_s); // the failed echo stays for a resend
    EXPECT_EQ(store().rooms().room(kRoom)->prevBatch, u"p-gap"_s);
    EXPECT_EQ(room(kRoom)->prevBatch(), u"p-gap"_s);
    EXPECT_EQ(room(kRoom)->lastEvent()->id(), u"$m10"_s);

    // A gap whose timeline has nothing to show leaves the last event unknown until it is refreshed.
    process(joinResponse("s4", "!r:x",
                         joinedRoom(json::array(), json::array({stateEvent("m.room.topic", "", {{"topic", "t"}})}), true, "p4")));
    EXPECT_TRUE(room(kRoom)->isLastEventRefreshing());
    EXPECT_EQ(room(kRoom)->topic(), u"t"_s);
}

TEST_F(SyncProcessorTest, ReceiptsIncludingThreadedAndPrivateAreStoredAndSplit)
{
    auto room = joinedRoom(roomState(), json::array({message("$e", 1)}));
    room["ephemeral"] = json::parse(R"({"events": [{"type": "m.receipt", "content": {
        "$e": {"m.read": {"@alice:x": {"ts": 10}}, "m.read.private": {"@me:x": {"ts": 20}}},
        "$t": {"m.read": {"@me:x": {"ts": 30, "thread_id": "$root"}, "@bob:x": {"ts": 31, "thread_id": "main"}}}}}]})");
    process(joinResponse("s1", "!r:x", room));

    ASSERT_EQ(record_.receipts.size(), 1u);
    EXPECT_EQ(record_.receipts[0].second.size(), 4u);
    EXPECT_EQ(store().receipts().get(kRoom, u"@me:x"_s, u"m.read.private"_s)->eventId, u"$e"_s);
    const auto split = this->room(kRoom)->receipts();
    EXPECT_EQ(split.global.others.at(u"@alice:x"_s).eventId, u"$e"_s);
    EXPECT_EQ(split.global.latestOwn()->type, u"m.read.private"_s);
    EXPECT_EQ(split.mainThread.others.at(u"@bob:x"_s).ts, 31);
    EXPECT_EQ(split.threads.at(u"$root"_s).ownPublic->eventId, u"$t"_s);
    EXPECT_EQ(split.ownLatestByThread().size(), 2u);
}

TEST_F(SyncProcessorTest, TypingReplacesTheTypingUsers)
{
    auto room = joinedRoom(roomState(), json::array());
    room["ephemeral"] = {{"events", {{{"type", "m.typing"}, {"content", {{"user_ids", {"@alice:x", "@bob:x"}}}}}}}};
    process(joinResponse("s1", "!r:x", room));
    EXPECT_EQ(this->room(kRoom)->typingUserIds(), QStringList({u"@alice:x"_s, u"@bob:x"_s}));
    process(joinResponse("s2", "!r:x",
                         {{"ephemeral", {{"events", {{{"type", "m.typing"}, {"content", {{"user_ids", json::array()}}}}}}}}}));
    EXPECT_TRUE(this->room(kRoom)->typingUserIds().isEmpty());
    ASSERT_EQ(record_.typing.size(), 2u);
    EXPECT_TRUE(record_.typing[1].second.isEmpty());
    // Ephemeral news alone changes no membership.
    EXPECT_EQ(record_.memberships.size(), 1u);
}

TEST_F(SyncProcessorTest, AccountDataGlobalAndPerRoom)
{
    auto room = joinedRoom(roomState(), json::array());
    room["account_data"] = json::parse(R"({"events": [
        {"type": "m.tag", "content": {"tags": {"m.favourite": {"order": 0.1}}}},
        {"type": "m.marked_unread", "content": {"unread": true}}]})");
    auto response = joinResponse("s1", "!r:x", room);
    response["account_data"] = json::parse(R"({"events": [
        {"type": "m.direct", "content": {"@alice:x": ["!r:x"]}},
        {"type": "m.push_rules", "content": {"global": {"override": [{"rule_id": "!r:x", "actions": [], "enabled": true}]}}},
        {"type": "im.vanu.starred_messages", "content": {"ids": []}}]})");
    process(response);

    const auto inMemory = this->room(kRoom);
    EXPECT_TRUE(inMemory->isDirectChat());
    EXPECT_EQ(inMemory->directUserId(), u"@alice:x"_s);
    EXPECT_EQ(inMemory->favouriteOrder(), 0.1);
    EXPECT_TRUE(inMemory->isMarkedUnread());
    EXPECT_EQ(inMemory->pushRuleState(), matrix::PushRuleState::DontNotify);
    EXPECT_TRUE(store().accountData().get(u"im.vanu.starred_messages"_s).has_value());
    EXPECT_EQ(store().accountData().getForRoom(kRoom, u"m.tag"_s)->at("tags").size(), 1u);
    ASSERT_EQ(record_.accountData.size(), 5u);
    EXPECT_EQ(std::get<0>(record_.accountData[0]), kRoom);
    EXPECT_EQ(std::get<0>(record_.accountData[2]), QString());
    EXPECT_EQ(std::get<1>(record_.accountData[2]), u"m.direct"_s);

    rebuild();
    EXPECT_TRUE(this->room(kRoom)->isDirectChat());
    EXPECT_EQ(this->room(kRoom)->pushRuleState(), matrix::PushRuleState::DontNotify);
    EXPECT_TRUE(this->room(kRoom)->isFavourite());
}

TEST_F(SyncProcessorTest, RedactionIsAppliedToTheStoredEvent)
{
    const auto topic = stateEvent("m.room.topic", "", {{"topic", "secret plan"}});
    process(joinResponse("s1", "!r:x", joinedRoom(roomState(), json::array({topic, message("$m1", 1, "secret")}))));
    EXPECT_EQ(room(kRoom)->topic(), u"secret plan"_s);

    process(joinResponse("s2", "!r:x", joinedRoom(json::array(), json::parse(R"([
        {"event_id": "$red1", "type": "m.room.redaction", "sender": "@me:x", "origin_server_ts": 5,
         "content": {"redacts": "$m1", "reason": "oops"}},
        {"event_id": "$red2", "type": "m.room.redaction", "sender": "@me:x", "origin_server_ts": 6,
         "redacts": "$m.room.topic/", "content": {}},
        {"event_id": "$red3", "type": "m.room.redaction", "sender": "@me:x", "origin_server_ts": 7,
         "content": {"redacts": "$unknown"}}])"))));

    const auto redacted = store().events().event(kRoom, u"$m1"_s);
    ASSERT_TRUE(redacted.has_value());
    const Event view(redacted->event);
    EXPECT_TRUE(view.isRedacted());
    EXPECT_EQ(view.content(), json::object());
    EXPECT_EQ(view.redactedBecause()->at("event_id"), "$red1");
    EXPECT_EQ(room(kRoom)->topic(), QString());
    EXPECT_EQ(store().rooms().state(kRoom, u"m.room.topic"_s, {})->content(), json::object());
    EXPECT_TRUE(room(kRoom)->lastEvent()->isRedacted());
    EXPECT_EQ(record_.redacted.size(), 2u);
}

TEST_F(SyncProcessorTest, RedactionOfStateKnownOnlyAsRoomStateClearsThatState)
{
    auto state = roomState();
    state.push_back(stateEvent("m.room.name", "", {{"name", "Old secret name"}}));
    process(joinResponse("s1", "!r:x", joinedRoom(state, json::array())));
    rebuild(); // the name is now held as room state only, read from the store at start-up
    EXPECT_EQ(room(kRoom)->name(), u"Old secret name"_s);
    process(joinResponse("s2", "!r:x", joinedRoom(json::array(), json::array({
        json{{"event_id", "$red"}, {"type", "m.room.redaction"}, {"sender", "@me:x"}, {"origin_server_ts", 9},
             {"content", {{"redacts", "$m.room.name/"}}}}}))));
    EXPECT_EQ(room(kRoom)->name(), QString());
    EXPECT_TRUE(Event(store().rooms().state(kRoom, u"m.room.name"_s, {})->event).isRedacted());
    ASSERT_EQ(record_.state.size(), 1u);
    EXPECT_TRUE(record_.state[0].second.isRedacted());
}

TEST_F(SyncProcessorTest, RedactionOfAnEventInTheSameTimelineStoresItRedacted)
{
    process(joinResponse("s1", "!r:x", joinedRoom(roomState(), json::parse(R"([
        {"event_id": "$m1", "type": "m.room.message", "sender": "@alice:x", "origin_server_ts": 1,
         "content": {"msgtype": "m.text", "body": "gone"}},
        {"event_id": "$red", "type": "m.room.redaction", "sender": "@alice:x", "origin_server_ts": 2,
         "content": {"redacts": "$m1"}}])"))));
    EXPECT_TRUE(Event(store().events().event(kRoom, u"$m1"_s)->event).isRedacted());
    ASSERT_EQ(record_.timeline.size(), 2u);
    EXPECT_TRUE(record_.timeline[0].second.isRedacted());
}

TEST_F(SyncProcessorTest, ReplayedEventsAreStoredOnceAndAnnouncedOnce)
{
    const auto response = joinResponse("s1", "!r:x", joinedRoom(roomState(),
                                       json::array({message("$m1", 1), message("$m2", 2), message("$m2", 2)})));
    EXPECT_EQ(process(response).newTimelineEvents, 2);
    EXPECT_EQ(record_.timeline.size(), 2u);

    rebuild(); // a restart, then the first sync replays what was stored
    auto replay = response;
    replay["rooms"]["join"]["!r:x"]["timeline"]["events"].push_back(message("$m3", 3));
    const auto summary = process(replay);
    EXPECT_EQ(summary.newTimelineEvents, 1);
    EXPECT_EQ(summary.replayedEvents, 2);
    ASSERT_EQ(record_.timeline.size(), 1u);
    EXPECT_EQ(record_.timeline[0].second.id(), u"$m3"_s);
    EXPECT_EQ(storedEvents(), 3);
}

TEST_F(SyncProcessorTest, SyncedEventReplacesTheLocalEchoOfItsTransaction)
{
    process(joinResponse("s1", "!r:x", joinedRoom(roomState(), json::array())));
    json echo = message("txn1", 5, "hello");
    echo["unsigned"] = {{"transaction_id", "txn1"}};
    store().events().appendEvent(kRoom, echo, matrix::EventStatus::Sending);
    json synced = message("$real", 6, "hello", "@me:x");
    synced["unsigned"] = {{"transaction_id", "txn1"}};
    process(joinResponse("s2", "!r:x", joinedRoom(json::array(), json::array({synced}))));
    const auto stored = store().events().page(kRoom, 0, 10);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].eventId, u"$real"_s);
    EXPECT_EQ(record_.timeline.back().second.transactionId(), u"txn1"_s);
}

// Records what the processor hands to the encryption seam and decrypts one known event.
class FakeEncryption : public matrix::EncryptionHook
{
public:
    json processToDevice(const json& events) override
    {
        seenToDevice = events;
        auto handed = json::array();
        for (const auto& event : events)
            handed.push_back({{"type", "m.room_key"}, {"sender", event.value("sender", "")}, {"content", json::object()}});
        return handed;
    }
    void deviceListsChanged(const QStringList& c, const QStringList& l) override
    {
        changed = c;
        left = l;
    }
    void oneTimeKeysCounts(const json& counts, const json&) override { keyCounts = counts; }
    std::optional<json> decrypt(const QString& roomId, const json& event) override
    {
        decryptedIn.append(roomId);
        if (event.value("event_id", "") != "$enc1")
            return std::nullopt;
        auto clear = event;
        clear["type"] = "m.room.message";
        clear["content"] = {{"msgtype", "m.text"}, {"body", "clear text"}};
        return clear;
    }

    json seenToDevice;
    QStringList changed;
    QStringList left;
    json keyCounts;
    QStringList decryptedIn;
};

TEST_F(SyncProcessorTest, EncryptionHookSeesDeviceTrafficAndDecryptsTimelineEvents)
{
    FakeEncryption hook;
    rebuild(&hook);
    auto response = joinResponse("s1", "!r:x", joinedRoom(roomState(), json::parse(R"([
        {"event_id": "$enc1", "type": "m.room.encrypted", "sender": "@alice:x", "origin_server_ts": 1,
         "content": {"algorithm": "m.megolm.v1.aes-sha2", "ciphertext": "AAA"}},
        {"event_id": "$enc2", "type": "m.room.encrypted", "sender": "@alice:x", "origin_server_ts": 2,
         "content": {"algorithm": "m.megolm.v1.aes-sha2", "ciphertext": "BBB"}}])")));
    response["to_device"] = {{"events", {{{"type", "m.room.encrypted"}, {"sender", "@alice:x"}, {"content", json::object()}}}}};
    response["device_lists"] = {{"changed", {"@alice:x"}}, {"left", {"@gone:x"}}};
    response["device_one_time_keys_count"] = {{"signed_curve25519", 3}};
    process(response);

    EXPECT_EQ(hook.seenToDevice.size(), 1u);
    ASSERT_EQ(record_.toDevice.size(), 1u);
    EXPECT_EQ(record_.toDevice[0]["type"], "m.room_key");
    EXPECT_EQ(hook.changed, QStringList({u"@alice:x"_s}));
    EXPECT_EQ(hook.left, QStringList({u"@gone:x"_s}));
    EXPECT_EQ(hook.keyCounts["signed_curve25519"], 3);
    EXPECT_EQ(hook.decryptedIn, QStringList({kRoom, kRoom}));
    // The store keeps both as received; the listeners get the clear copy of the one that decrypted.
    EXPECT_EQ(store().events().event(kRoom, u"$enc1"_s)->type, u"m.room.encrypted"_s);
    EXPECT_EQ(store().events().event(kRoom, u"$enc2"_s)->type, u"m.room.encrypted"_s);
    EXPECT_EQ(record_.timeline[0].second.body(), u"clear text"_s);
    EXPECT_TRUE(record_.timeline[0].second.isDecrypted());
    EXPECT_EQ(record_.timeline[0].second.original()["content"]["ciphertext"], "AAA");
    EXPECT_FALSE(record_.timeline[1].second.isDecrypted());
    EXPECT_EQ(room(kRoom)->lastEvent()->id(), u"$enc2"_s);
}

// Large responses copy their events on a second thread while the store writes; the outcome is the same.
TEST_F(SyncProcessorTest, LargeResponseIsAppliedWhole)
{
    constexpr int kRoomCount = 150;
    constexpr int kEvents = 20;
    json join = json::object();
    for (int r = 0; r < kRoomCount; ++r) {
        auto timeline = json::array();
        for (int e = 0; e < kEvents; ++e)
            timeline.push_back(message("$e" + std::to_string(r) + "_" + std::to_string(e), e, "body " + std::to_string(e)));
        auto state = json::array({stateEvent("m.room.name", "", {{"name", "Room " + std::to_string(r)}})});
        join["!big" + std::to_string(r) + ":x"] = joinedRoom(std::move(state), std::move(timeline), true);
    }
    const auto summary = process(json{{"next_batch", "s1"}, {"rooms", {{"join", std::move(join)}}}});
    EXPECT_EQ(summary.newTimelineEvents, kRoomCount * kEvents);
    EXPECT_EQ(record_.timeline.size(), std::size_t(kRoomCount * kEvents));
    ASSERT_EQ(rooms().size(), kRoomCount);
    for (int r = 0; r < kRoomCount; ++r) {
        const auto id = u"!big%1:x"_s.arg(r);
        const auto big = room(id);
        ASSERT_TRUE(big);
        EXPECT_EQ(big->displayName(), u"Room %1"_s.arg(r));
        EXPECT_EQ(big->lastEvent()->body(), u"body 19"_s);
        EXPECT_EQ(storedEvents(id), kEvents);
    }
}

TEST_F(SyncProcessorTest, PresenceCarriesLastActiveAgo)
{
    const auto before = QDateTime::currentDateTimeUtc();
    process(R"({"next_batch": "s1", "presence": {"events": [
        {"type": "m.presence", "sender": "@alice:x",
         "content": {"presence": "unavailable", "last_active_ago": 60000, "currently_active": false, "status_msg": "lunch"}},
        {"type": "m.presence", "sender": "@bob:x", "content": {"presence": "online"}},
        {"type": "m.presence", "content": {"presence": "online"}}]}})");
    ASSERT_EQ(record_.presence.size(), 2u);
    const auto& alice = record_.presence[0];
    EXPECT_EQ(alice.userId, u"@alice:x"_s);
    EXPECT_EQ(alice.presence, u"unavailable"_s);
    EXPECT_EQ(alice.lastActiveAgo, 60000);
    EXPECT_EQ(alice.statusMsg, u"lunch"_s);
    EXPECT_EQ(alice.currentlyActive, false);
    ASSERT_TRUE(alice.lastActive.has_value());
    EXPECT_LE(alice.lastActive->msecsTo(before), 60000 + 5000);
    EXPECT_GE(alice.lastActive->msecsTo(before), 60000 - 5000);
    EXPECT_FALSE(record_.presence[1].lastActiveAgo.has_value());
    EXPECT_EQ(record_.order.back(), u"update"_s);
}

} // namespace
