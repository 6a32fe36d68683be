// The room events' text as received: each event of a joined or left room's state and timeline gets exactly its
// own bytes of the body (escapes, spacing and brackets inside strings kept), which parse to the parsed event; a
// body whose room blocks could be matched wrongly (keys written with escapes or repeated) gives no text at all.
#include "platform/matrix/store/raw_event_texts.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using matrix::RawEventTexts;
using nlohmann::json;

namespace {

// Every event of the blocks the index covers, in body order.
std::vector<const json*> indexedBlocks(const json& response)
{
    std::vector<const json*> events;
    for (const char* section : {"join", "leave"}) {
        if (!response.contains("rooms") || !response["rooms"].contains(section))
            continue;
        for (const auto& [id, room] : response["rooms"][section].items()) {
            for (const char* block : {"state", "timeline"}) {
                if (room.contains(block) && room[block].contains("events") && room[block]["events"].is_array()) {
                    for (const auto& event : room[block]["events"])
                        events.push_back(&event);
                }
            }
        }
    }
    return events;
}

struct TextsCase
{
    const char* name;
    std::string body;
    std::vector<std::string> texts; // expected texts of indexedBlocks() in order; empty: no text for any event
};

void PrintTo(const TextsCase& c, std::ostream* os)
{
    *os << c.name;
}

class RawEventTextsTable : public ::testing::TestWithParam<TextsCase>
{
};

TEST_P(RawEventTextsTable, GivesEachEventItsOwnBytesOrNothing)
{
    const auto& body = GetParam().body;
    const json response = json::parse(body);
    const RawEventTexts texts(body, response);
    const auto events = indexedBlocks(response);
    if (GetParam().texts.empty()) {
        EXPECT_TRUE(texts.empty());
        for (const auto* event : events)
            EXPECT_TRUE(texts.text(*event).empty());
        return;
    }
    ASSERT_EQ(events.size(), GetParam().texts.size());
    for (std::size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(texts.text(*events[i]), GetParam().texts[i]) << i;
        EXPECT_EQ(json::parse(texts.text(*events[i])), *events[i]) << i;
    }
    // Values that are no room event of the index have no text.
    EXPECT_TRUE(texts.text(response).empty());
    EXPECT_TRUE(texts.text(json::object()).empty());
}

INSTANTIATE_TEST_SUITE_P(Table, RawEventTextsTable, ::testing::Values(
    TextsCase{"CompactTimelineAndState",
        R"({"next_batch":"s","rooms":{"join":{"!a:x":{"state":{"events":[)"
        R"({"type":"m.room.name","state_key":"","content":{"name":"N"}}]},"timeline":{"events":[)"
        R"({"event_id":"$1","type":"m.room.message","content":{"body":"hi"}},)"
        R"({"event_id":"$2","type":"m.room.message","content":{"body":"yo"}}]}}}}})",
        {R"({"type":"m.room.name","state_key":"","content":{"name":"N"}})",
         R"({"event_id":"$1","type":"m.room.message","content":{"body":"hi"}})",
         R"({"event_id":"$2","type":"m.room.message","content":{"body":"yo"}})"}},
    TextsCase{"SpacingEscapesAndBracketsInsideStringsKept",
        "{ \"rooms\" : { \"leave\" : { \"!b:x\" : { \"timeline\" : { \"limited\" : true , \"events\" : [\n"
        "  { \"event_id\" : \"$q\" , \"content\" : { \"body\" : \"a \\\"}]\\\\\" , \"n\" : [1, -2.5e3, null, true] } } ,\n"
        "  {\"event_id\":\"$u\",\"content\":{\"body\":\"\\u00e9\\ud83d\\udc4d\\/\"}}\n"
        "] } } } } , \"presence\" : { \"events\" : [ ] } }",
        {"{ \"event_id\" : \"$q\" , \"content\" : { \"body\" : \"a \\\"}]\\\\\" , \"n\" : [1, -2.5e3, null, true] } }",
         "{\"event_id\":\"$u\",\"content\":{\"body\":\"\\u00e9\\ud83d\\udc4d\\/\"}}"}},
    TextsCase{"OtherSectionsAndBlocksAreSkipped",
        R"({"account_data":{"events":[{"type":"t","content":{"rooms":{"join":{}}}}]},)"
        R"("rooms":{"invite":{"!i:x":{"invite_state":{"events":[{"type":"m.room.name"}]}}},)"
        R"("join":{"!a:x":{"ephemeral":{"events":[{"type":"m.typing"}]},"timeline":{"events":[{"event_id":"$1"}]}}}}})",
        {R"({"event_id":"$1"})"}},
    TextsCase{"RoomIdWrittenWithAnEscapeGivesUp",
        R"({"rooms":{"join":{"!a\u003ax":{"timeline":{"events":[{"event_id":"$1"}]}}}}})", {}},
    TextsCase{"RepeatedRoomGivesUp",
        R"({"rooms":{"join":{"!a:x":{"timeline":{"events":[{"event_id":"$1"}]}},)"
        R"("!a:x":{"timeline":{"events":[{"event_id":"$2"}]}}}}})",
        {}},
    TextsCase{"RepeatedEventsKeyGivesUp",
        R"({"rooms":{"join":{"!a:x":{"timeline":{"events":[{"event_id":"$1"}],"events":[{"event_id":"$2"}]}}}}})",
        {}},
    TextsCase{"RepeatedRoomsKeyGivesUp",
        R"({"rooms":{"join":{"!a:x":{"timeline":{"events":[{"event_id":"$1"}]}}}},"rooms":{}})", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RawEventTexts, BodyThatIsNotTheResponsesGivesNoWrongText)
{
    const json response = json::parse(R"({"rooms":{"join":{"!a:x":{"timeline":{"events":[{"event_id":"$1"}]}}}}})");
    // Another body with a different number of events in the block: nothing is matched.
    const std::string other =
        R"({"rooms":{"join":{"!a:x":{"timeline":{"events":[{"event_id":"$1"},{"event_id":"$2"}]}}}}})";
    EXPECT_TRUE(RawEventTexts(other, response).empty());
    EXPECT_TRUE(RawEventTexts(std::string("{\"rooms\":{\"join\":{\"!a:x\""), response).empty()); // cut short
    EXPECT_TRUE(RawEventTexts({}, response).empty());
}

} // namespace
