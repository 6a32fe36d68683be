// Malformed /sync answers (wrong types, missing members, truncated text, huge numbers) go through the processor
// without a crash; what is well formed beside the damage is still applied.
#include "platform/json/qt_json.h"

#include "tests/platform/matrix/sync/sync_test_fixture.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using nlohmann::json;

namespace {

// A well-formed joined room ("!ok:x", one message "$ok") that cases put beside their damage.
constexpr const char* kOkRoom =
    R"("!ok:x": {"timeline": {"events": [{"event_id": "$ok", "type": "m.room.message", "sender": "@a:x",
       "origin_server_ts": 1, "content": {"msgtype": "m.text", "body": "fine"}}]}})";

struct MalformedCase
{
    const char* name;
    std::string text;     // the body as received; "%OK%" stands for kOkRoom
    bool okRoomSurvives;  // the well-formed room beside the damage is stored
};

void PrintTo(const MalformedCase& c, std::ostream* os)
{
    *os << c.name;
}

std::string withOk(std::string text)
{
    const auto at = text.find("%OK%");
    if (at != std::string::npos)
        text.replace(at, 4, kOkRoom);
    return text;
}

class MalformedSync : public matrix::test::SyncTest, public ::testing::WithParamInterface<MalformedCase>
{
};

TEST_P(MalformedSync, NeverCrashesAndKeepsWhatIsWellFormed)
{
    const auto text = withOk(GetParam().text);
    const auto parsed = zv::platform::json::parseJson(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    // A body that is not JSON reaches the processor as null, as the sync loop hands it on.
    const json response = parsed.value_or(json());
    EXPECT_NO_THROW(process(response));
    EXPECT_EQ(store().events().event(u"!ok:x"_s, u"$ok"_s).has_value(), GetParam().okRoomSurvives);
    // The store and the rooms stay usable.
    EXPECT_NO_THROW(process(matrix::test::joinResponse("after", "!later:x",
        matrix::test::joinedRoom(json::array(), json::array({matrix::test::message("$later", 9)})))));
    EXPECT_TRUE(store().events().event(u"!later:x"_s, u"$later"_s).has_value());
    for (const auto& room : rooms().rooms()) {
        EXPECT_NO_THROW({
            (void)room->displayName();
            (void)room->lastEvent();
            (void)room->participants();
            (void)room->powerLevels().userLevel(u"@me:x"_s);
            (void)room->receipts();
            (void)room->pushRuleState();
        });
    }
}

INSTANTIATE_TEST_SUITE_P(Table, MalformedSync, ::testing::Values(
    MalformedCase{"NotJson", "<html>502 Bad Gateway</html>", false},
    MalformedCase{"Truncated", R"({"next_batch": "s1", "rooms": {"join": {%OK%, "!b:x": {"timeline": {"events": [)", false},
    MalformedCase{"Null", "null", false},
    MalformedCase{"Array", "[1, 2, 3]", false},
    MalformedCase{"String", R"("rooms")", false},
    MalformedCase{"EmptyObject", "{}", false},
    MalformedCase{"RoomsIsAnArray", R"({"next_batch": "s1", "rooms": []})", false},
    MalformedCase{"JoinIsAString", R"({"rooms": {"join": "x", "invite": 5, "leave": null}})", false},
    MalformedCase{"RoomIsAnArray", R"({"rooms": {"join": {"!bad:x": [], "": {}, %OK%}}})", true},
    MalformedCase{"TimelineIsAString", R"({"rooms": {"join": {"!bad:x": {"timeline": "x", "state": 7}, %OK%}}})", true},
    MalformedCase{"EventsNotArrays", R"({"rooms": {"join": {"!bad:x": {"timeline": {"events": {}},
        "state": {"events": "x"}, "ephemeral": {"events": 1}, "account_data": {"events": null}}, %OK%}}})", true},
    MalformedCase{"EventsOfWrongShape", R"({"rooms": {"join": {"!bad:x": {"timeline": {"events": [1, "x", null, [],
        {"event_id": 5, "type": "m.room.message"}, {"event_id": "$noType"}, {"type": "m.room.message"},
        {"event_id": "", "type": "m.room.message"},
        {"event_id": "$weird", "type": "m.room.message", "sender": 7, "origin_server_ts": "yesterday",
         "state_key": {}, "content": "text", "unsigned": []}]},
        "state": {"events": [{"type": "m.room.name", "state_key": 1}, {"type": 3, "state_key": ""},
         {"type": "m.room.name", "state_key": "", "content": "not an object"}]}}, %OK%}}})", true},
    MalformedCase{"HugeNumbers", R"({"rooms": {"join": {"!bad:x": {
        "summary": {"m.joined_member_count": 123456789012345678901234567890, "m.invited_member_count": -5,
                    "m.heroes": [1, null, "@h:x", ""]},
        "unread_notifications": {"notification_count": 1e300, "highlight_count": 18446744073709551615},
        "timeline": {"limited": "yes", "prev_batch": 7, "events": [
          {"event_id": "$big", "type": "m.room.message", "origin_server_ts": 99999999999999999999999999,
           "content": {"body": "x"}}]}}, %OK%}}})", true},
    MalformedCase{"NumberOverflowsTheParser", R"({"rooms": {"join": {%OK%}}, "x": 1e999})", false},
    MalformedCase{"EphemeralOfWrongShape", R"({"rooms": {"join": {"!bad:x": {"ephemeral": {"events": [
        {"type": "m.typing", "content": {"user_ids": "@a:x"}}, {"type": "m.typing"},
        {"type": "m.receipt", "content": {"$e": "x", "$f": {"m.read": []}, "$g": {"m.read": {"@a:x": "ts"}},
         "$h": {"m.read": {"@a:x": {"ts": "soon", "thread_id": 5}}}}},
        {"type": "m.receipt", "content": []}]}}, %OK%}}})", true},
    MalformedCase{"AccountDataOfWrongShape", R"({"account_data": {"events": [{"type": "m.direct", "content": ["x"]},
        {"type": 5, "content": {}}, {"content": {}}, "x"]},
        "rooms": {"join": {"!bad:x": {"account_data": {"events": [{"type": "m.tag", "content": {"tags": "x"}},
        {"type": "m.tag", "content": 7}]}}, %OK%}}})", true},
    MalformedCase{"DirectDataOfWrongShape", R"({"account_data": {"events": [{"type": "m.direct",
        "content": {"@a:x": "!ok:x", "@b:x": [1, {}, "!ok:x"], "@c:x": null}},
        {"type": "m.push_rules", "content": {"global": {"override": [1, {"rule_id": 5}, {"rule_id": "!ok:x", "actions": "x"}],
         "room": "x"}}}]}, "rooms": {"join": {%OK%}}})", true},
    MalformedCase{"InviteStateOfWrongShape", R"({"rooms": {"invite": {"!i:x": {"invite_state": {"events": [1, {},
        {"type": "m.room.member", "state_key": "@me:x", "content": "x", "sender": 5}]}},
        "!j:x": {"invite_state": "x"}, "!k:x": 5}, "knock": {"!n:x": {"knock_state": {"events": null}}},
        "join": {%OK%}}})", true},
    MalformedCase{"RedactionsOfWrongShape", R"({"rooms": {"join": {"!ok:x": {"timeline": {"events": [
        {"event_id": "$ok", "type": "m.room.message", "sender": "@a:x", "origin_server_ts": 1,
         "content": {"msgtype": "m.text", "body": "fine"}},
        {"event_id": "$r1", "type": "m.room.redaction", "content": {"redacts": 5}, "redacts": []},
        {"event_id": "$r2", "type": "m.room.redaction", "content": "x"},
        {"event_id": "$r3", "type": "m.room.redaction", "redacts": "$r3"},
        {"event_id": "$r4", "type": "m.room.redaction", "redacts": "$nothing-here"}]}}}}})", true},
    MalformedCase{"PresenceAndDeviceTrafficOfWrongShape", R"({"presence": {"events": [1, {"sender": 5},
        {"sender": "@a:x", "content": {"presence": 1, "last_active_ago": -7, "currently_active": "y"}},
        {"sender": "@b:x", "content": {"last_active_ago": 9223372036854775807}}]},
        "to_device": {"events": "x"}, "device_lists": {"changed": "x", "left": [1]},
        "device_one_time_keys_count": 5, "next_batch": 12, "rooms": {"join": {%OK%}}})", true},
    MalformedCase{"LoneSurrogateEscape", R"({"rooms": {"join": {%OK%}}, "x": "\ud800"})", false},
    MalformedCase{"NestedTooDeep", std::string(600, '[') + std::string(600, ']'), false},
    MalformedCase{"TrailingGarbage", R"({"rooms": {"join": {%OK%}}} trailing)", false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
