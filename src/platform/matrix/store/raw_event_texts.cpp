#include "platform/matrix/store/raw_event_texts.h"

#include "platform/json/json_scanner.h"
#include "platform/json/qt_json.h"

#include <set>
#include <utility>
#include <vector>

namespace matrix {

namespace {

using zv::platform::json::findMember;
using zv::platform::json::forEachMember;
using zv::platform::json::JsonScanner;

// Where the events of one block ("state" or "timeline") of one room lie in the body.
struct BlockTexts
{
    std::string_view section; // "join" or "leave"
    std::string_view roomId;
    std::string_view block;
    std::vector<std::string_view> events;
};

// The spans of the elements of the array at the position (nothing for a value that is no array).
bool elements(JsonScanner& scanner, std::vector<std::string_view>& spans)
{
    if (scanner.peek() != '[')
        return scanner.skipValue();
    scanner.consume('[');
    if (scanner.consume(']'))
        return true;
    do {
        const char* start = scanner.next();
        if (!scanner.skipValue())
            return false;
        spans.emplace_back(start, std::size_t(scanner.here() - start));
    } while (scanner.consume(','));
    return scanner.consume(']');
}

// rooms.{join,leave}.<room>.{state,timeline}.events of a response. A key repeated where it matters gives up:
// the parsed value keeps only one of them.
bool findBlocks(JsonScanner& scanner, std::vector<BlockTexts>& blocks)
{
    bool seenRooms = false;
    return forEachMember(scanner, [&](std::string_view key) {
        if (key != "rooms")
            return scanner.skipValue();
        if (std::exchange(seenRooms, true))
            return false;
        std::set<std::string_view> sections;
        return forEachMember(scanner, [&](std::string_view section) {
            if (section != "join" && section != "leave")
                return scanner.skipValue();
            if (!sections.insert(section).second)
                return false;
            std::set<std::string_view> roomIds;
            return forEachMember(scanner, [&](std::string_view roomId) {
                if (!roomIds.insert(roomId).second)
                    return false;
                std::set<std::string_view> roomKeys;
                return forEachMember(scanner, [&](std::string_view block) {
                    if (!roomKeys.insert(block).second)
                        return false;
                    if (block != "state" && block != "timeline")
                        return scanner.skipValue();
                    bool seenEvents = false;
                    return forEachMember(scanner, [&](std::string_view blockKey) {
                        if (blockKey != "events")
                            return scanner.skipValue();
                        if (std::exchange(seenEvents, true))
                            return false;
                        BlockTexts texts{section, roomId, block, {}};
                        if (!elements(scanner, texts.events))
                            return false;
                        blocks.push_back(std::move(texts));
                        return true;
                    });
                });
            });
        });
    });
}

const nlohmann::json* path(const nlohmann::json& root, std::initializer_list<std::string_view> keys)
{
    const nlohmann::json* at = &root;
    for (const auto key : keys) {
        at = findMember(*at, key);
        if (!at)
            return nullptr;
    }
    return at;
}

} // namespace

RawEventTexts::RawEventTexts(std::string_view body, const nlohmann::json& response)
{
    if (!response.is_object() || body.empty())
        return;
    std::vector<BlockTexts> blocks;
    JsonScanner scanner(body);
    if (!findBlocks(scanner, blocks))
        return;
    std::size_t total = 0;
    for (const auto& block : blocks)
        total += block.events.size();
    texts_.reserve(total);
    for (const auto& block : blocks) {
        const auto* events = path(response, {"rooms", block.section, block.roomId, block.block, "events"});
        if (!events || !events->is_array() || events->size() != block.events.size())
            continue;
        for (std::size_t i = 0; i < block.events.size(); ++i)
            texts_.emplace(&(*events)[i], block.events[i]);
    }
}

} // namespace matrix
