// Tolerant reading of room, event, push and sliding-sync answers: whatever a server sends, the readers give
// typed results with absent values instead of throwing or crashing. And the few request shapes that only a
// misbehaving or older server can show (the fault server stands in for those).
#include "platform/matrix/api/account_data_api.h"
#include "platform/matrix/api/event_api.h"
#include "platform/matrix/api/push_api.h"
#include "platform/matrix/api/receipt_api.h"
#include "platform/matrix/api/room_api.h"
#include "platform/matrix/api/sliding_sync_api.h"

#include "tests/support/fault_server.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;
using nlohmann::json;
using zv::test::FaultReply;
using zv::test::FaultServer;
using zv::test::runTask;

namespace {

json parse(const char* text)
{
    return json::parse(text);
}

// Bodies that are not what any reader expects; each reader must cope with every one of them.
class MalformedAnswer : public ::testing::TestWithParam<const char*> {};

TEST_P(MalformedAnswer, ReadersGiveEmptyResults)
{
    const json answer = parse(GetParam());

    const auto messages = matrix::MessagesPage::fromJson(answer);
    EXPECT_TRUE(messages.chunk.empty());
    EXPECT_TRUE(messages.state.empty());
    EXPECT_FALSE(messages.end.has_value());

    const auto context = matrix::EventContext::fromJson(answer);
    EXPECT_TRUE(context.event.is_null());
    EXPECT_TRUE(context.eventsBefore.empty());
    EXPECT_TRUE(context.eventsAfter.empty());

    EXPECT_TRUE(matrix::RelationsPage::fromJson(answer).chunk.empty());
    EXPECT_FALSE(matrix::ThreadsPage::fromJson(answer).nextBatch.has_value());
    EXPECT_TRUE(matrix::parseRoomTags(answer).empty());
    EXPECT_FALSE(matrix::MemberEvent::fromJson(answer).has_value());
    EXPECT_FALSE(matrix::Pusher::fromJson(answer).has_value());
    EXPECT_FALSE(matrix::PushRule::fromJson(answer).has_value());

    const auto rules = matrix::PushRuleSet::fromJson(answer);
    EXPECT_TRUE(rules.overrideRules.empty());
    EXPECT_TRUE(rules.underrideRules.empty());

    const auto sliding = matrix::SlidingSyncResponse::fromJson(answer);
    EXPECT_TRUE(sliding.pos.isEmpty());
    EXPECT_TRUE(sliding.lists.empty());
    EXPECT_TRUE(sliding.rooms.empty());
}

INSTANTIATE_TEST_SUITE_P(Table, MalformedAnswer, ::testing::Values(
    "null", "[]", "[1, 2]", "\"text\"", "12345678901234567890123", "{}",
    R"({"chunk": "x", "state": {}, "end": 5, "events_before": 1, "event": []})",
    R"({"chunk": [1, "a", null, []], "events_after": [false]})",
    R"({"tags": [], "global": [], "pushers": {}, "rule_id": 7, "app_id": "a"})",
    R"({"state_key": null, "content": {"membership": "join"}})",
    R"({"global": {"override": {"rule_id": "x"}, "underride": [1, {"rule_id": 2}]}})",
    R"({"pos": 17, "lists": [], "rooms": [], "extensions": 3})"));

TEST(MessagesPage, KeepsObjectEventsAndTokens)
{
    const auto page = matrix::MessagesPage::fromJson(parse(
        R"({"start": "s1", "end": "e1", "chunk": [{"event_id": "$a"}, 3, {"event_id": "$b"}],
            "state": [{"type": "m.room.member"}]})"));
    EXPECT_EQ(page.start, u"s1"_s);
    EXPECT_EQ(page.end, u"e1"_s);
    ASSERT_EQ(page.chunk.size(), 2u);
    EXPECT_EQ(page.chunk[1]["event_id"], "$b");
    EXPECT_EQ(page.state.size(), 1u);
}

TEST(RoomTags, ReadOrdersAndSkipNonNumbers)
{
    const auto tags = matrix::parseRoomTags(parse(
        R"({"tags": {"u.work": {"order": "high"}, "m.favourite": {"order": 0.25}, "m.lowpriority": 3,
                     "m.server_notice": {"order": 1}}})"));
    ASSERT_EQ(tags.size(), 4u);
    EXPECT_EQ(tags[0].name, u"m.favourite"_s);
    EXPECT_EQ(tags[0].order, 0.25);
    EXPECT_FALSE(tags[1].order.has_value());
    EXPECT_EQ(tags[2].order, 1.0);
    EXPECT_EQ(tags[3].name, u"u.work"_s);
    EXPECT_FALSE(tags[3].order.has_value());
}

TEST(MemberEvent, ReadsProfileFieldsTolerantly)
{
    const auto member = matrix::MemberEvent::fromJson(parse(
        R"({"state_key": "@a:x", "content": {"membership": "invite", "displayname": 5, "avatar_url": "mxc://x/y"}})"));
    ASSERT_TRUE(member.has_value());
    EXPECT_EQ(member->userId, u"@a:x"_s);
    EXPECT_EQ(member->membership, u"invite"_s);
    EXPECT_TRUE(member->displayName.isEmpty());
    EXPECT_EQ(member->avatarUrl, u"mxc://x/y"_s);
    EXPECT_EQ(member->event["state_key"], "@a:x");
    EXPECT_TRUE(matrix::MemberEvent::fromJson(parse(R"({"state_key": "@a:x", "content": 3})")).has_value());
}

TEST(PushRuleSet, ReadsEveryKindAndSkipsBrokenRules)
{
    const auto rules = matrix::PushRuleSet::fromJson(parse(R"({"global": {
        "override": [{"rule_id": ".m.rule.master", "default": true, "enabled": false, "actions": [],
                      "conditions": []},
                     {"enabled": true},
                     {"rule_id": "mine", "enabled": "yes", "actions": "notify", "conditions": {}}],
        "content": [{"rule_id": ".m.rule.contains_user_name", "pattern": "alice", "actions": ["notify"]}],
        "room": [{"rule_id": "!r:x", "actions": []}],
        "sender": "nope"}})"));
    ASSERT_EQ(rules.overrideRules.size(), 2u);
    EXPECT_TRUE(rules.overrideRules[0].isDefault);
    EXPECT_FALSE(rules.overrideRules[0].enabled);
    const matrix::PushRule* mine = rules.find(matrix::PushRuleKind::Override, u"mine"_s);
    ASSERT_NE(mine, nullptr);
    EXPECT_TRUE(mine->enabled);
    EXPECT_TRUE(mine->actions.is_array() && mine->actions.empty());
    EXPECT_TRUE(mine->conditions.is_array());
    EXPECT_EQ(rules.contentRules.at(0).pattern, u"alice"_s);
    EXPECT_NE(rules.find(matrix::PushRuleKind::Room, u"!r:x"_s), nullptr);
    EXPECT_TRUE(rules.senderRules.empty());
    EXPECT_EQ(rules.find(matrix::PushRuleKind::Content, u"mine"_s), nullptr);
}

TEST(PushConditions, HaveTheWireShape)
{
    EXPECT_EQ(matrix::push::eventPropertyContains(u"content.m\\.mentions.user_ids"_s, "@a:x").dump(),
        R"({"key":"content.m\\.mentions.user_ids","kind":"event_property_contains","value":"@a:x"})");
    EXPECT_EQ(matrix::push::eventMatch(u"type"_s, u"m.reaction"_s).dump(),
        R"({"key":"type","kind":"event_match","pattern":"m.reaction"})");
    EXPECT_EQ(matrix::push::eventPropertyIs(u"content.urgent"_s, true).dump(),
        R"({"key":"content.urgent","kind":"event_property_is","value":true})");
}

TEST(SlidingSyncResponse, ReadsListsOpsAndRooms)
{
    const auto response = matrix::SlidingSyncResponse::fromJson(parse(R"({
        "pos": "p2",
        "lists": {"main": {"count": 3, "ops": [
            {"op": "SYNC", "range": [0, 1], "room_ids": ["!b:x", 7, "!a:x"]},
            {"op": "INVALIDATE", "range": [5]},
            {"op": "SYNC", "range": [2, 2], "room_ids": ["!c:x"]}]},
                  "other": {"count": "many"}},
        "rooms": {
            "!a:x": {"name": "A", "initial": true, "timeline": [{"event_id": "$1"}, "junk"], "limited": true,
                     "notification_count": 2, "highlight_count": 1, "joined_count": 3, "prev_batch": "t1",
                     "required_state": [{"type": "m.room.name"}], "bump_stamp": 99, "num_live": 1},
            "!i:x": {"invite_state": [{"type": "m.room.member"}], "is_dm": true, "membership": "invite"},
            "!bad:x": [],
            "!n:x": {"name": 5, "joined_count": 1e30, "heroes": [{"user_id": "@h:x"}, "x"]}},
        "extensions": {"e2ee": {}}})"));
    EXPECT_EQ(response.status, matrix::SlidingSyncResponse::Status::Ok);
    EXPECT_EQ(response.pos, u"p2"_s);
    const auto& main = response.lists.at(u"main"_s);
    EXPECT_EQ(main.count, 3);
    ASSERT_EQ(main.ops.size(), 3u);
    EXPECT_EQ(main.ops[0].range, std::optional(std::pair<qint64, qint64>(0, 1)));
    EXPECT_FALSE(main.ops[1].range.has_value());
    EXPECT_EQ(main.roomIds(), QStringList({u"!b:x"_s, u"!a:x"_s, u"!c:x"_s}));
    EXPECT_EQ(response.lists.at(u"other"_s).count, 0);

    ASSERT_EQ(response.rooms.size(), 3u);
    const matrix::SlidingSyncRoom* a = response.room(u"!a:x"_s);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->name, u"A"_s);
    EXPECT_TRUE(a->initial);
    EXPECT_TRUE(a->limited);
    EXPECT_EQ(a->timeline.size(), 1u);
    EXPECT_EQ(a->notificationCount, 2);
    EXPECT_EQ(a->highlightCount, 1);
    EXPECT_EQ(a->joinedCount, 3);
    EXPECT_EQ(a->prevBatch, u"t1"_s);
    EXPECT_EQ(a->bumpStamp, 99);
    EXPECT_EQ(a->requiredState.size(), 1u);

    const matrix::SlidingSyncRoom* invite = response.room(u"!i:x"_s);
    ASSERT_NE(invite, nullptr);
    EXPECT_EQ(invite->strippedState.size(), 1u);
    EXPECT_TRUE(invite->isDm);
    EXPECT_EQ(invite->membership, u"invite"_s);

    const matrix::SlidingSyncRoom* odd = response.room(u"!n:x"_s);
    ASSERT_NE(odd, nullptr);
    EXPECT_FALSE(odd->name.has_value());
    EXPECT_FALSE(odd->joinedCount.has_value());
    EXPECT_EQ(odd->heroes.size(), 1u);
    EXPECT_EQ(response.room(u"!bad:x"_s), nullptr);
    EXPECT_TRUE(response.extensions.contains("e2ee"));
}

TEST(SlidingSyncRequest, SendsListsInTheServersShape)
{
    matrix::SlidingSyncRequest request;
    request.lists.push_back({u"main"_s, {{0, 19}}, 1, {{u"m.room.name"_s, u""_s}}, json{{"is_dm", false}}});
    EXPECT_EQ(request.body().dump(),
        R"({"lists":{"main":{"filters":{"is_dm":false},"ranges":[[0,19]],"required_state":[["m.room.name",""]],)"
        R"("timeline_limit":1}}})");
}

// Behaviour a real homeserver does not show on demand: no sliding sync at all, or no threaded receipts.
class OlderServer : public ::testing::Test {
protected:
    FaultServer server;
    matrix::Api api{std::make_shared<zv::platform::http::HttpClient>(), server.url(), u"token"_s};
};

struct UnsupportedCase {
    int status;
    const char* body;
};

class SlidingSyncUnsupported : public OlderServer, public ::testing::WithParamInterface<UnsupportedCase> {};

TEST_P(SlidingSyncUnsupported, MapsToTheUnsupportedStatus)
{
    server.on("/_matrix/client/unstable/org.matrix.simplified_msc3575/sync",
        FaultReply::body(GetParam().status, GetParam().body, "application/json"));
    matrix::SlidingSyncRequest request;
    request.lists.push_back({});
    const auto response = runTask(matrix::slidingSync(api, request));
    EXPECT_EQ(response.status, matrix::SlidingSyncResponse::Status::Unsupported);
    EXPECT_TRUE(response.pos.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Table, SlidingSyncUnsupported, ::testing::Values(
    UnsupportedCase{404, R"({"errcode": "M_UNRECOGNIZED", "error": "Unrecognized request"})"},
    UnsupportedCase{404, "<html>Not Found</html>"},
    UnsupportedCase{405, R"({"errcode": "M_UNRECOGNIZED"})"},
    UnsupportedCase{400, R"({"errcode": "M_UNRECOGNIZED"})"}));

TEST_F(OlderServer, SlidingSyncPassesOtherErrorsOn)
{
    server.on("/_matrix/client/unstable/org.matrix.simplified_msc3575/sync",
        FaultReply::body(400, R"({"errcode": "M_UNKNOWN_POS", "error": "Unknown position"})", "application/json"));
    matrix::SlidingSyncRequest request;
    request.pos = u"stale"_s;
    try {
        runTask(matrix::slidingSync(api, request));
        FAIL() << "an unknown pos must reach the caller";
    } catch (const matrix::MatrixException& error) {
        EXPECT_TRUE(error.is("M_UNKNOWN_POS"));
    }
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_TRUE(server.requests()[0].target.contains("pos=stale"));
}

TEST_F(OlderServer, ThreadedReceiptGoesOutUnthreadedWhenTheServerCannotTakeIt)
{
    server.on("/_matrix/client/v3/rooms/%21r%3Ax/receipt/m.read/%24e", FaultReply::body(200, "{}", "application/json"));

    api.setServerVersions(matrix::ServerVersions::fromJson(parse(R"({"versions": ["v1.1", "v1.3"]})")));
    runTask(matrix::sendReceipt(api, u"!r:x"_s, matrix::ReceiptType::Read, u"$e"_s, u"$root"_s));
    api.setServerVersions(matrix::ServerVersions::fromJson(
        parse(R"({"versions": ["v1.3"], "unstable_features": {"org.matrix.msc3771": true}})")));
    runTask(matrix::sendReceipt(api, u"!r:x"_s, matrix::ReceiptType::Read, u"$e"_s, u"$root"_s));

    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_EQ(json::parse(server.requests()[0].body.toStdString()), json::object());
    EXPECT_EQ(json::parse(server.requests()[1].body.toStdString()), json({{"thread_id", "$root"}}));
}

} // namespace
